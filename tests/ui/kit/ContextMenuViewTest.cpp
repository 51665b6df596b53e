#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/ContextMenuState.h"
#include "ui/kit/SecondaryClickReader.h"
#include "ui/kit/ThemePalette.h"

#include "support/ViewHarness.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using qv::test::ViewHarness;

namespace {

const QByteArray kScene = R"(
import QtQuick
import Qv.Kit
Rectangle {
    id: root
    width: 640; height: 480
    color: Theme.dark.background
    property int beneathPresses: 0
    property int wheelTurns: 0
    property int shortcuts: 0
    property int targetPresses: 0
    property var lastSecondary: null
    MouseArea {
        anchors.fill: parent
        onPressed: root.beneathPresses++
        onWheel: (wheel) => root.wheelTurns++
    }
    Shortcut { sequence: "Ctrl+Shift+D"; context: Qt.ApplicationShortcut; onActivated: root.shortcuts++ }
    TextInput { objectName: "editor"; x: 10; y: 450; width: 200; height: 20; focus: true; text: "draft" }
    MouseArea {
        x: 300; y: 300; width: 100; height: 100
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: root.targetPresses++
        SecondaryClickReader {
            objectName: "reader"
            anchors.fill: parent
            onSecondaryClicked: (point, window) => root.lastSecondary = point
        }
    }
}
)";

struct Fixture {
    double now = 10;
    ContextMenuPresenter presenter{[this] { return now; }};
    ViewHarness harness{QSize(640, 480)};
    QStringList order;

    bool load()
    {
        if (!harness.load(kScene))
            return false;
        harness.window()->requestActivate();
        harness.settle(20);
        return true;
    }
    int count(const char* property) const { return harness.root()->property(property).toInt(); }

    // "Open", a disabled "Locked", an empty section, then a destructive "Delete".
    ContextMenuSpec spec(const QString& name = QStringLiteral("menu"))
    {
        ContextMenuItem open, locked, remove;
        open.title = QStringLiteral("Open");
        open.icon = QStringLiteral("folder");
        open.action = [this, name] { order << name + QStringLiteral(":open"); };
        locked.title = QStringLiteral("Locked");
        locked.icon = QStringLiteral("lock.fill");
        locked.isEnabled = false;
        locked.action = [this, name] { order << name + QStringLiteral(":locked"); };
        remove.title = QStringLiteral("Delete");
        remove.icon = QStringLiteral("xmark");
        remove.role = ContextMenuItem::Role::destructive;
        remove.action = [this, name] { order << name + QStringLiteral(":delete"); };
        ContextMenuSpec spec;
        spec.sections = {{open, locked}, {}, {remove}};
        return spec;
    }
    void present(QPointF at = {100, 100}, const QString& name = QStringLiteral("menu"))
    {
        presenter.present(spec(name), harness.window(), nullptr, [this, name] { order << name + QStringLiteral(":dismiss"); }, at);
        harness.settle(250); // grown in, rows reported
    }
    // The centre of a row, in window coordinates.
    QPoint row(int index) const
    {
        return (presenter.state()->frames().value(index).center() + presenter.placement().frame.topLeft()).toPoint();
    }
    void wheel(QPoint at)
    {
        QWheelEvent event(at, harness.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(harness.window(), &event);
        harness.settle();
    }
};

} // namespace

TEST(ContextMenu, OutsidePressClosesAndNeverReachesTheItemBeneath)
{
    Fixture f;
    ASSERT_TRUE(f.load()) << f.harness.errors().toStdString();
    f.present();
    ASSERT_TRUE(f.presenter.isOpen());
    EXPECT_EQ(f.presenter.placement().frame, QRectF(100, 100, 232, 8 + 3 * 28 + 2 * 9));
    f.harness.press(QPoint(500, 250));
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_EQ(f.count("beneathPresses"), 0);
    EXPECT_EQ(f.order, QStringList{"menu:dismiss"});
    EXPECT_EQ(f.presenter.retiringCount(), 1) << "fading out";
    f.harness.settle(200);
    EXPECT_EQ(f.presenter.retiringCount(), 0) << "taken off after 0.12 s";
    f.harness.release(QPoint(500, 250));
    f.harness.press(QPoint(500, 250));
    EXPECT_EQ(f.count("beneathPresses"), 1) << "with the menu gone presses arrive again";
}

TEST(ContextMenu, ReleaseGuardDisabledRowsAndTheOrderOfDismissAndAction)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    f.present();
    f.harness.release(f.row(0));
    EXPECT_TRUE(f.presenter.isOpen()) << "a release within 0.18 s of opening chooses nothing";

    f.now += 0.2;
    f.harness.release(f.row(1));
    EXPECT_TRUE(f.presenter.isOpen()) << "a release on a disabled row keeps the menu";
    EXPECT_EQ(f.presenter.state()->highlightedIndex(), -1) << "and clears the highlight";

    // Drags hover inside and clear outside.
    QTest::mousePress(f.harness.window(), Qt::LeftButton, Qt::NoModifier, f.row(0));
    // Hover reaches items with the next frame, which a slow (instrumented) build may not have
    // drawn yet.
    QTest::mouseMove(f.harness.window(), f.row(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.presenter.state()->highlightedIndex() == 2; }, 2000))
        << f.presenter.state()->highlightedIndex();
    QTest::mouseMove(f.harness.window(), QPoint(600, 450));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.presenter.state()->highlightedIndex() == -1; }, 2000))
        << f.presenter.state()->highlightedIndex();
    QTest::mouseMove(f.harness.window(), f.row(2));
    EXPECT_EQ(f.count("beneathPresses"), 0);

    // The release delivered now; its consequences that wait for the next turn stay queued.
    const QPointF at = f.row(2);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, f.harness.window()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.harness.window(), &release);
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_EQ(f.order, QStringList{"menu:dismiss"}) << "the action waits for the next turn";
    f.harness.settle();
    EXPECT_EQ(f.order, (QStringList{"menu:dismiss", "menu:delete"}));
}

TEST(ContextMenu, HoverFromThePointerHighlightsEnabledRowsOnce)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    f.present();
    QSignalSpy changes(f.presenter.state(), &ContextMenuState::highlightedChanged);
    const QPoint centre = f.row(0);
    for (int dx = -100; dx <= 100; dx += 20)
        f.harness.moveMouse(centre + QPoint(dx, 0));
    EXPECT_EQ(f.presenter.state()->highlightedIndex(), 0);
    EXPECT_EQ(changes.count(), 1) << "a sweep inside one row publishes once";
    f.harness.moveMouse(f.row(1));
    EXPECT_EQ(f.presenter.state()->highlightedIndex(), -1) << "a disabled row is never highlighted";
    f.harness.moveMouse(QPoint(600, 450));
    EXPECT_EQ(f.presenter.state()->highlightedIndex(), -1);
}

TEST(ContextMenu, KeysAreAllConsumedAndOnlyTheMenuKeysAct)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    QQuickItem* editor = qobject_cast<QQuickItem*>(f.harness.find(QStringLiteral("editor")));
    editor->forceActiveFocus();
    f.present();
    EXPECT_TRUE(editor->hasActiveFocus()) << "the window keeps the focus";
    QTest::keyClick(f.harness.window(), Qt::Key_A);
    QTest::keyClick(f.harness.window(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(f.harness.window(), Qt::Key_Left);
    EXPECT_EQ(editor->property("text").toString(), "draft") << "letters do nothing";
    EXPECT_EQ(f.count("shortcuts"), 0) << "application shortcuts do not fire";
    EXPECT_TRUE(f.presenter.isOpen());

    QTest::keyClick(f.harness.window(), Qt::Key_Down);
    EXPECT_EQ(f.presenter.state()->highlightedIndex(), 0);
    QTest::keyClick(f.harness.window(), Qt::Key_Tab);
    EXPECT_EQ(f.presenter.state()->highlightedIndex(), 2) << "skips the disabled row";
    QTest::keyClick(f.harness.window(), Qt::Key_Down);
    EXPECT_EQ(f.presenter.state()->highlightedIndex(), 0) << "wraps";
    QTest::keyClick(f.harness.window(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(f.presenter.state()->highlightedIndex(), 2);
    QTest::keyClick(f.harness.window(), Qt::Key_Return);
    f.harness.settle();
    EXPECT_EQ(f.order, (QStringList{"menu:dismiss", "menu:delete"}));

    QTest::keyClick(f.harness.window(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.count("shortcuts"), 1) << "closed, the shortcut works again";

    // With no enabled row only Escape acts.
    ContextMenuItem off;
    off.title = QStringLiteral("Off");
    off.isEnabled = false;
    ContextMenuSpec dead;
    dead.sections = {{off}};
    int dismissed = 0;
    f.presenter.present(dead, f.harness.window(), nullptr, [&] { ++dismissed; }, QPointF(50, 50));
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter})
        QTest::keyClick(f.harness.window(), key);
    EXPECT_TRUE(f.presenter.isOpen());
    EXPECT_EQ(f.presenter.state()->highlightedIndex(), -1);
    QTest::keyClick(f.harness.window(), Qt::Key_Escape);
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_EQ(dismissed, 1);
}

TEST(ContextMenu, WheelOutsideClosesAndStillScrollsInsideDoesNothing)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    f.present();
    f.wheel(f.row(0));
    EXPECT_TRUE(f.presenter.isOpen());
    EXPECT_EQ(f.count("wheelTurns"), 0);
    f.wheel(QPoint(500, 300));
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_EQ(f.count("wheelTurns"), 1);
}

TEST(ContextMenu, ASecondMenuClosesTheFirstAtOnce)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    f.present(QPointF(100, 100), QStringLiteral("first"));
    f.presenter.present(f.spec(QStringLiteral("second")), f.harness.window(), nullptr,
                        [&] { f.order << QStringLiteral("second:dismiss"); }, QPointF(300, 100));
    EXPECT_EQ(f.order, QStringList{"first:dismiss"}) << "the first closed before the second appeared";
    EXPECT_EQ(f.presenter.retiringCount(), 0) << "without the fade";
    EXPECT_TRUE(f.presenter.isOpen());
    EXPECT_EQ(f.presenter.placement().frame.x(), 300);
    f.presenter.dismiss(false);
    EXPECT_EQ(f.order, (QStringList{"first:dismiss", "second:dismiss"}));
}

TEST(ContextMenu, WindowAndApplicationChangesCloseWithTheFade)
{
    const std::pair<const char*, std::function<void(Fixture&)>> changes[] = {
        {"move", [](Fixture& f) { f.harness.window()->setPosition(f.harness.window()->position() + QPoint(0, 20)); }},
        {"resize", [](Fixture& f) { f.harness.window()->resize(620, 470); }},
        {"minimise", [](Fixture& f) { f.harness.window()->showMinimized(); }},
        {"close", [](Fixture& f) { f.harness.window()->close(); }},
        {"deactivation", [](Fixture&) {
             QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                       Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
         }},
        {"screen change", [](Fixture&) {
             QMetaObject::invokeMethod(qGuiApp, "screenAdded", Qt::DirectConnection,
                                       Q_ARG(QScreen*, QGuiApplication::primaryScreen()));
         }},
        {"another window activated", [](Fixture& f) {
             auto* other = new QWindow;
             QObject::connect(f.harness.window(), &QObject::destroyed, other, &QObject::deleteLater);
             other->resize(50, 50);
             other->show();
             other->requestActivate();
             EXPECT_TRUE(QTest::qWaitFor([&] { return !f.harness.window()->isActive(); }, 1000));
         }},
    };
    for (const auto& [name, change] : changes) {
        Fixture f;
        ASSERT_TRUE(f.load());
        if (QString::fromUtf8(name) == QStringLiteral("another window activated")) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(f.harness.window()));
        }
        f.present();
        change(f);
        f.harness.settle();
        EXPECT_FALSE(f.presenter.isOpen()) << name;
        EXPECT_EQ(f.order, QStringList{"menu:dismiss"}) << name;
        EXPECT_EQ(f.presenter.retiringCount(), 1) << name << " closes with the fade";
    }
}

TEST(ContextMenu, DrawnAtTheScaleOfTheViewItOpensFrom)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    QQuickItem zoomed(f.harness.root());
    zoomed.setTransformOrigin(QQuickItem::TopLeft);
    zoomed.setScale(2);
    f.presenter.present(f.spec(), f.harness.window(), nullptr, {}, QPointF(100, 60), &zoomed);
    f.harness.settle(250);
    const QRectF onScreen = f.presenter.panel()->mapRectToScene(QRectF(QPointF(), f.presenter.panel()->size()));
    EXPECT_EQ(onScreen.topLeft(), QPointF(100, 60));
    EXPECT_EQ(onScreen.width(), 2 * 232);
    f.harness.moveMouse(f.presenter.panel()->mapToScene(f.presenter.state()->frames().value(0).center()).toPoint());
    EXPECT_EQ(f.presenter.state()->highlightedIndex(), 0);
    f.now += 1;
    f.harness.release(f.presenter.panel()->mapToScene(f.presenter.state()->frames().value(2).center()).toPoint());
    f.harness.settle();
    EXPECT_EQ(f.order, QStringList{"menu:delete"}) << "a release over the zoomed row chooses it";
}

TEST(SecondaryClickReader, TakesRightAndCtrlPressesAndLetsTheRestThrough)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    auto* reader = qobject_cast<SecondaryClickReader*>(f.harness.find(QStringLiteral("reader")));
    ASSERT_TRUE(reader);
    QList<std::pair<QPointF, QQuickWindow*>> reports;
    reader->onSecondaryClick = [&](QPointF point, QQuickWindow* window) { reports.append({point, window}); };

    f.harness.click(QPoint(350, 360));
    EXPECT_EQ(f.count("targetPresses"), 1) << "a plain click reaches the view beneath";
    EXPECT_TRUE(reports.isEmpty());

    QTest::mouseClick(f.harness.window(), Qt::RightButton, Qt::NoModifier, QPoint(320, 330));
    QTest::mouseClick(f.harness.window(), Qt::LeftButton, Qt::ControlModifier, QPoint(390, 395));
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].first, QPointF(320, 330)) << "window coordinates";
    EXPECT_EQ(reports[0].second, f.harness.window());
    EXPECT_EQ(reports[1].first, QPointF(390, 395));
    EXPECT_EQ(f.count("targetPresses"), 1) << "secondary clicks do not reach the view's own handling";
    EXPECT_EQ(f.harness.root()->property("lastSecondary").toPointF(), QPointF(390, 395));
}
