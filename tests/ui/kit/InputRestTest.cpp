#include "ui/kit/InputRest.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace qv;

namespace {

class InputRestTest : public testing::Test {
protected:
    void SetUp() override
    {
        hints->setCursorFlashTime(1000);
    }
    void TearDown() override { hints->setCursorFlashTime(1000); }
    QStyleHints* hints = QGuiApplication::styleHints();
};

} // namespace

// Left alone, the application rests: carets stop blinking (flash time 0); any of the inputs
// that mean the user is back wakes it with the desktop's flash time, and the countdown starts
// again from that input.
TEST_F(InputRestTest, RestsWithoutInputAndEachKindOfInputWakesIt)
{
    QWindow window;
    InputRest rest(hints, 150);
    QSignalSpy changes(&rest, &InputRest::restingChanged);
    EXPECT_FALSE(rest.resting());
    EXPECT_EQ(rest.desktopFlashTime(), 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rest.resting(); }, 2000));
    EXPECT_EQ(hints->cursorFlashTime(), 0);
    EXPECT_EQ(changes.size(), 1);

    const auto press = [&] { QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")); QCoreApplication::sendEvent(&window, &e); };
    const auto click = [&] {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    };
    const auto move = [&] {
        QMouseEvent e(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    };
    const auto release = [&] {
        QKeyEvent e(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&window, &e);
    };
    for (const auto& [name, input] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"key press", press}, {"click", click}, {"pointer motion", move}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rest.resting(); }, 2000));
        input();
        EXPECT_FALSE(rest.resting());
        EXPECT_EQ(hints->cursorFlashTime(), 1000);
    }
    // A key held down keeps it awake; a release alone is no sign of the user.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rest.resting(); }, 2000));
    release();
    EXPECT_TRUE(rest.resting());
    press();
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(60);
        press();
        EXPECT_FALSE(rest.resting()) << "the countdown starts again at every input";
    }
}

TEST_F(InputRestTest, GivesTheFlashTimeBackWhenItGoes)
{
    {
        InputRest rest(hints, 50);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rest.resting(); }, 2000));
        EXPECT_EQ(InputRest::shared(), &rest);
    }
    EXPECT_EQ(hints->cursorFlashTime(), 1000);
    EXPECT_EQ(InputRest::shared(), nullptr);
}
