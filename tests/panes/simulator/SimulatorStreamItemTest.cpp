// The stream item on an offscreen window: the frame fitted into a wide pane, and mouse, wheel
// and keys as the control messages a recording port receives.
#include "panes/simulator/SimulatorInputMapping.h"
#include "panes/simulator/SimulatorStreamItem.h"

#include "support/ViewHarness.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QQmlEngineExtensionPlugin>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

// A statically linked QML plugin has to be imported by name, or the `import Qv.Simulator` in SetUp
// finds no module.
Q_IMPORT_QML_PLUGIN(Qv_SimulatorPlugin)

using namespace qv;
using namespace qv::test;

namespace {

// Stands in for the connection: whatever the item sends is kept in order, and the other calls do
// nothing. Tests clear `sent` between steps to compare one gesture at a time.
class RecordingPort : public SimulatorStreamPort {
public:
    void setHandlers(Handlers) override {}
    void connectTo(const SimulatorEndpoints&) override {}
    void close() override {}
    void setWantsFrames(bool) override {}
    void sendControlMessage(const QByteArray& message) override { sent.append(message); }
    QList<QByteArray> sent;
};

// A portrait frame: red top half, blue bottom half.
QImage portraitFrame()
{
    // A new QImage has undefined pixels; the two fills of 100 by 100 cover it completely.
    QImage image(100, 200, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 100, 100, Qt::red);
    p.fillRect(0, 100, 100, 100, Qt::blue);
    return image;
}

QByteArray down(int usage) { return encodeKeyMessage(SimulatorKeyDirection::down, usage); }
QByteArray up(int usage) { return encodeKeyMessage(SimulatorKeyDirection::up, usage); }

class SimulatorStreamItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The item is the root and has the size of the window, so window coordinates are item
        // coordinates throughout.
        ASSERT_TRUE(m_view.load("import Qv.Simulator\nSimulatorStreamItem { objectName: \"stream\"; width: 600; height: 300 }"))
            << qPrintable(m_view.errors());
        m_item = qobject_cast<SimulatorStreamItem*>(m_view.root());
        ASSERT_TRUE(m_item);
        // The item gets a pointer to the fixture's own port, which the tests then read directly.
        m_item->setPort(&m_port);
    }

    // The scan code carries the evdev code plus 8, while the Qt key is unknown and the text empty.
    // The item can therefore go by nothing but the physical key. The event is sent to the window,
    // which passes it to the item with focus.
    void key(QEvent::Type type, int evdev, bool repeat = false)
    {
        QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, quint32(evdev + 8), 0, 0, QString(), repeat);
        QCoreApplication::sendEvent(m_view.window(), &event);
    }

    ViewHarness m_view{QSize(600, 300), Qt::black};
    SimulatorStreamItem* m_item = nullptr;
    RecordingPort m_port;
};

} // namespace

TEST_F(SimulatorStreamItemTest, APortraitFrameIsFittedIntoAWidePane)
{
    EXPECT_FALSE(m_item->hasFrame());
    m_view.press({300, 150});
    m_view.release({300, 150});
    EXPECT_TRUE(m_port.sent.isEmpty()) << "no image, no touch";

    m_item->showFrame(portraitFrame());
    m_view.settle(50);
    // The scale is the smaller of 600/100 and 300/200, so 1.5: the image becomes 150 by 300 and
    // starts at (600 - 150) / 2 = 225.
    EXPECT_EQ(m_item->imageRect(), QRectF(225, 0, 150, 300));
    const QImage shot = m_view.grab();
    const qreal dpr = shot.devicePixelRatio();
    // The grabbed image is in device pixels, so item coordinates are multiplied by the pixel
    // ratio.
    const auto at = [&](int x, int y) { return QColor(shot.pixel(int(x * dpr), int(y * dpr))); };
    EXPECT_EQ(at(100, 150), QColor(Qt::black)) << "left of the image stays clear";
    // Only the dominant channel is checked, and loosely, so scaling may shift the colour a little.
    // One sample lies in each half.
    EXPECT_GT(at(300, 60).red(), 200);
    EXPECT_GT(at(300, 240).blue(), 200);
    EXPECT_EQ(at(500, 150), QColor(Qt::black));
    m_view.saveShot(QStringLiteral("simulator-stream-portrait-in-wide") + scaleSuffix());

    // Resized: the image follows at once.
    m_item->setSize(QSizeF(300, 300));
    // Now (300 - 150) / 2 = 75, read without letting the window settle first.
    EXPECT_EQ(m_item->imageRect(), QRectF(75, 0, 150, 300));
}

TEST_F(SimulatorStreamItemTest, MouseTouchesCarryTheBottomEdgeFromTheirStart)
{
    m_item->showFrame(portraitFrame());
    const auto touch = [](SimulatorTouchType t, std::optional<int> edge, double x, double y) {
        return encodeTouchMessage(t, edge, x, y);
    };
    m_view.press({225, 0});
    m_view.moveMouse({300, 150});
    // The image ends at x = 375, so 590 is clamped to 1. The new position goes out as a move
    // before the touch ends there.
    m_view.release({590, 299});
    EXPECT_EQ(m_port.sent, (QList<QByteArray>{touch(SimulatorTouchType::begin, std::nullopt, 0, 0),
                                              touch(SimulatorTouchType::move, std::nullopt, 0.5, 0.5),
                                              touch(SimulatorTouchType::move, std::nullopt, 1, 299.0 / 300),
                                              touch(SimulatorTouchType::end, std::nullopt, 1, 299.0 / 300)}))
        << "a release outside the image is clamped to its edge";
    m_port.sent.clear();
    // 290 / 300 is about 0.97, past the 0.93 where the bottom edge begins. The later points at 100
    // / 300 lie far above it, yet keep the edge of the start.
    m_view.press({300, 290});
    m_view.moveMouse({300, 100});
    m_view.release({300, 100});
    // The number of moves is left open; begin, move and end are the least there can be.
    ASSERT_GE(m_port.sent.size(), 3);
    for (const QByteArray& m : m_port.sent)
        EXPECT_TRUE(m.contains("\"edge\":3")) << m.constData();

    m_port.sent.clear();
    // A portrait-shaped screen held landscape left turns the top left corner (0, 0) into (0, 1).
    m_item->setScreenConfig(SimulatorScreenConfig{1170, 2532, SimulatorOrientation::landscapeLeft});
    m_view.press({225, 0});
    m_view.release({225, 0});
    EXPECT_EQ(m_port.sent.first(), touch(SimulatorTouchType::begin, std::nullopt, 0, 1));
}

TEST_F(SimulatorStreamItemTest, KeysGoByTheirPhysicalPlace)
{
    m_item->showFrame(portraitFrame());
    // Without active focus the window would not pass key events to the item.
    m_item->forceActiveFocus();
    ASSERT_TRUE(m_item->hasActiveFocus());
    key(QEvent::KeyPress, KEY_A);
    key(QEvent::KeyPress, KEY_A, true);
    key(QEvent::KeyRelease, KEY_A);
    key(QEvent::KeyPress, KEY_F1);
    key(QEvent::KeyRelease, KEY_F1);
    EXPECT_EQ(m_port.sent, (QList<QByteArray>{down(4), up(4)})) << "auto-repeats and F1 send nothing";

    m_port.sent.clear();
    // Messages follow the order of the events, and releasing Shift leaves Control held.
    key(QEvent::KeyPress, KEY_LEFTSHIFT);
    key(QEvent::KeyPress, KEY_LEFTCTRL);
    key(QEvent::KeyRelease, KEY_LEFTSHIFT);
    key(QEvent::KeyRelease, KEY_LEFTCTRL);
    EXPECT_EQ(m_port.sent, (QList<QByteArray>{down(225), down(224), up(225), up(224)}));

    m_port.sent.clear();
    key(QEvent::KeyPress, KEY_RIGHTSHIFT);
    // No release event is sent here. The up message comes from the loss of focus alone, and right
    // Shift goes out as the left one, 225.
    m_item->setFocus(false);
    EXPECT_EQ(m_port.sent, (QList<QByteArray>{down(225), up(225)})) << "losing focus lets go of the held modifiers";
}

TEST_F(SimulatorStreamItemTest, WheelStepsAndPixelScrolls)
{
    m_item->showFrame(portraitFrame());
    const QPointF centre(300, 150);
    // No pixel delta: 120 of angle count as 40 pixels, over an image height of 300.
    QWheelEvent wheel(centre, m_view.window()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_view.window(), &wheel);
    // Both deltas are set and only the pixels count: 15 / 150 across and 30 / 300 down.
    QWheelEvent pixels(centre, m_view.window()->mapToGlobal(centre), QPoint(15, 30), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(m_view.window(), &pixels);
    // An event without any movement must add no third message.
    QWheelEvent none(centre, m_view.window()->mapToGlobal(centre), QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_view.window(), &none);
    EXPECT_EQ(m_port.sent, (QList<QByteArray>{encodeScrollMessage(0, 40.0 / 300, 0.5, 0.5),
                                              encodeScrollMessage(15.0 / 150, 30.0 / 300, 0.5, 0.5)}));
}
