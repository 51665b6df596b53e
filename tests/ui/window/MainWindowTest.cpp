#include "app/AppShell.h"
#include "base/Preferences.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/NewItemResponder.h"
#include "app/shell/ZoomCommands.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)

using namespace qv;

namespace {

// The real Main.qml with the shell objects behind it, as the program entry builds them.
struct MainWindow : ::testing::Test {
    QTemporaryDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("preferences.json"))};
    NewItemResponder responder;
    NewItemCommands newItem{responder};
    ZoomSetting zoom{defaults};
    ZoomCommands zoomCommands{defaults};
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<AppShell> shell;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;

    void SetUp() override
    {
        AppDelegate::Environment env;
        env.defaults = &defaults;
        env.updaterEnabled = false;
        env.sleep = [](std::chrono::milliseconds, std::function<void()>) { return std::function<void()>([] {}); };
        env.releaseFolderGrants = [] {};
        delegate = std::make_unique<AppDelegate>(env);
        shell = std::make_unique<AppShell>(&newItem, &zoom, &zoomCommands, delegate.get());
        AppShell::setInstance(shell.get());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Qv/App/Main.qml")));
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_TRUE(window);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    double storedZoom() const { return defaults.numberValue(QStringLiteral("qvone.zoom")).value_or(1.0); }
};

constexpr auto kCommand = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

TEST_F(MainWindow, IsAFramelessWindowOfTheDefaultSizeTitledByFlavour)
{
    EXPECT_EQ(window->size(), QSize(1320, 820));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->title(), AppFlavor::current().windowTitle());
}

TEST_F(MainWindow, ZoomChordsStepClampAndReset)
{
    QTest::keyClick(window, Qt::Key_Plus, kCommand);
    EXPECT_NEAR(storedZoom(), 1.1, 1e-12);
    QTest::keyClick(window, Qt::Key_Equal, kCommand);
    EXPECT_NEAR(storedZoom(), 1.21, 1e-12);
    QTest::keyClick(window, Qt::Key_Minus, kCommand);
    EXPECT_NEAR(storedZoom(), 1.1, 1e-12);
    QTest::keyClick(window, Qt::Key_0, kCommand);
    EXPECT_EQ(storedZoom(), 1.0);
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(window, Qt::Key_Minus, kCommand);
    EXPECT_EQ(storedZoom(), 0.6);

    // Plain Ctrl chords stay with the panes.
    QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(storedZoom(), 0.6);
}

TEST_F(MainWindow, NewItemChordFollowsTheResponder)
{
    QSignalSpy performed(&newItem, &NewItemCommands::performRequested);
    QTest::keyClick(window, Qt::Key_N, kCommand);
    EXPECT_EQ(performed.count(), 0); // disabled: nothing happens

    responder.update(QStringLiteral("New Chat"), true);
    QTest::keyClick(window, Qt::Key_N, kCommand);
    EXPECT_EQ(performed.count(), 1);
    EXPECT_EQ(engine.rootObjects().size(), 1); // never a second window
}
