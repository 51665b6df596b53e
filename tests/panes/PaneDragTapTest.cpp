#include "PaneTestSupport.h"
#include "support/ViewHarness.h"

#include "panes/PaneDragAnchor.h"
#include "panes/PaneDragEventTap.h"
#include "panes/PaneDragExclusionRegion.h"
#include "panes/PaneDragHeaderRegion.h"
#include "panes/PaneDragKey.h"
#include "panes/PaneDragWorkspaceRegion.h"
#include "panes/QuickPaneDragController.h"
#include "terminal/TerminalView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using namespace qv::test;

namespace {

const QUuid paneA = uuid(1);
const QUuid paneB = uuid(2);

// A canvas at (100, 20) of the window with two panes side by side: A (x 0..400) has a
// registered header with a title field, a combo box and a no-drag button group; B (x 408..808)
// has none, so only its 34-point top strip is a header, and a terminal on its right half
// starts 12 points down, inside that strip. Both drag overlays lie over everything, as in the window.
const char* sceneQml = R"(
import QtQuick
import QtQuick.Controls
import Qv.Panes
Item {
    width: 1000; height: 500
    PaneDragController { id: drag; objectName: "controller" }
    Item {
        id: sidebar; objectName: "sidebar"; x: 0; y: 20; width: 90; height: 400
        PaneDragKey.controller: drag
        PaneDragWorkspaceRegion { objectName: "row"; x: 0; y: 0; width: 90; height: 40; workspaceID: "/w" }
    }
    Item {
        id: canvas; objectName: "canvas"; x: 100; y: 20; width: 808; height: 400
        PaneDragKey.controller: drag
        PaneDragAnchor { objectName: "anchor"; anchors.fill: parent }
        Item {
            objectName: "headerA"; x: 0; y: 0; width: 400; height: 34
            PaneDragHeaderRegion { objectName: "headerRegion"; anchors.fill: parent }
            MouseArea { objectName: "headerMouse"; anchors.fill: parent; property int presses: 0; onPressed: presses++ }
            TextInput { x: 100; y: 5; width: 60; height: 20; text: "title" }
            ComboBox { x: 170; y: 2; width: 80; height: 30; model: ["a", "b"] }
            ScrollBar { x: 260; y: 0; width: 10; height: 34; size: 0.5; active: true; policy: ScrollBar.AlwaysOn }
            Item {
                objectName: "buttons"; x: 300; y: 0; width: 90; height: 34
                PaneDragExclusionRegion { objectName: "exclusion"; anchors.fill: parent }
            }
        }
        Item { objectName: "terminalSlot"; x: 608; y: 12; width: 200; height: 388 }
        PaneDragOverlay { objectName: "canvasOverlay"; anchors.fill: parent; drag: drag }
    }
    PaneDragRootOverlay { objectName: "rootOverlay"; anchors.fill: parent; z: 10; drag: drag }
}
)";

class PaneDragTapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.load(sceneQml)) << view.errors().toStdString();
        controller = qobject_cast<PaneDragController*>(view.find("controller"));
        ASSERT_TRUE(controller);
        header = qobject_cast<PaneDragHeaderRegion*>(view.find("headerRegion"));
        exclusion = qobject_cast<PaneDragExclusionRegion*>(view.find("exclusion"));
        ASSERT_TRUE(header && exclusion);
        header->setPaneID(paneA);
        exclusion->setPaneID(paneA);
        controller->setLayout(PaneLayout::layout(PaneNode::split(uuid(90), V, {leafOf(1), leafOf(2)}, {0.5, 0.5}),
                                                 {0, 0, 808, 400}));
        controller->setOnSwap([this](const QUuid& s, const QUuid& t) { swaps.append({s, t}); });
        controller->setCanCreateTab([](const QUuid&, const QString&) { return true; });
        controller->setOnCreateTab([this](const QUuid& s, const QString& w) { tabs.append({s, w}); });
        qobject_cast<PaneDragAnchor*>(view.find("anchor"))->setTap(&tap);
        auto* slot = qobject_cast<QQuickItem*>(view.find("terminalSlot"));
        terminal.setParentItem(slot);
        terminal.setSize(slot->size());
        wire();
        view.settle();
    }

    void wire()
    {
        tap.wire(
            controller,
            [](const QUuid& pane) { return std::optional(PaneDragGhost{shortID(pane), PaneDragGhost::Mark::files(), {}}); },
            [this](const QUuid& pane) { headerTaps.append(pane); });
    }

    // Canvas points, as the platform delivers them: fractional window positions.
    void send(QEvent::Type type, QPointF canvasPoint, QWindow* to = nullptr)
    {
        const QPointF at = canvasPoint + QPointF(100, 20);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, at, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(to ? to : view.window(), &event);
    }
    void press(QPointF p) { send(QEvent::MouseButtonPress, p); }
    void drag(QPointF p) { send(QEvent::MouseMove, p); }
    void release(QPointF p) { send(QEvent::MouseButtonRelease, p); }

    bool closedHand() const
    {
        return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::ClosedHandCursor;
    }

    ViewHarness view{QSize(1000, 500)};
    TerminalView terminal;
    PaneDragEventTap tap;
    PaneDragController* controller = nullptr;
    PaneDragHeaderRegion* header = nullptr;
    PaneDragExclusionRegion* exclusion = nullptr;
    QList<QUuid> headerTaps;
    QList<std::pair<QUuid, QUuid>> swaps;
    QList<std::pair<QUuid, QString>> tabs;
};

TEST_F(PaneDragTapTest, AHeaderClickFocusesThePaneAndStillReachesTheHeader)
{
    press({50, 10});
    ASSERT_TRUE(tap.arm());
    EXPECT_EQ(tap.arm()->pane, paneA);
    release({50, 10});
    EXPECT_EQ(headerTaps, QList<QUuid>{paneA});
    EXPECT_FALSE(controller->isDragging());
    EXPECT_FALSE(tap.arm());
    EXPECT_EQ(view.find("headerMouse")->property("presses").toInt(), 1) << "the tap never swallows the press";
}

TEST_F(PaneDragTapTest, SixPointsStartTheDragAndTheSameEventMovesIt)
{
    press({50, 10});
    drag({50 + 5.9, 10});
    drag({50, 10 + 5.9});
    EXPECT_FALSE(controller->isDragging()) << "5.9 pt is not enough";
    drag({50 + 6, 10});
    ASSERT_TRUE(controller->isDragging()) << "exactly 6 pt is";
    EXPECT_EQ(controller->source(), paneA);
    EXPECT_EQ(controller->pointer(), QPointF(56, 10));
    EXPECT_TRUE(closedHand());
    EXPECT_EQ(controller->ghost()->title, shortID(paneA));

    drag({600, 200});
    EXPECT_EQ(controller->target(), paneB);
    release({600, 200});
    EXPECT_EQ(swaps, (QList<std::pair<QUuid, QUuid>>{{paneA, paneB}}));
    EXPECT_TRUE(headerTaps.isEmpty()) << "a drag is no header tap";
    EXPECT_FALSE(controller->isDragging());
    EXPECT_FALSE(closedHand());
    EXPECT_TRUE(controller->mouseUpMonitor().tokens().isEmpty());
}

TEST_F(PaneDragTapTest, DroppingOnTheSidebarRowMovesThePaneIntoANewTab)
{
    press({50, 10});
    drag({50, 30});
    drag({-50, 10});  // window (50, 30): the sidebar row
    EXPECT_EQ(controller->phase(), PaneDragPhase::workspace("/w"));
    release({-50, 10});
    EXPECT_EQ(tabs, (QList<std::pair<QUuid, QString>>{{paneA, "/w"}}));
    EXPECT_TRUE(swaps.isEmpty());
}

TEST_F(PaneDragTapTest, WithoutARegisteredHeaderTheTopStripOfAPaneIsItsHeader)
{
    struct Case {
        QPointF press;
        bool arms;
        const char* what;
    } cases[] = {
        {{600, 33.5}, true, "inside the 34 pt strip"},
        {{600, 35}, false, "35 pt below the top"},
        {{600, -1}, false, "above the top edge"},
        {{811.9, 10}, true, "3.9 pt right of the pane"},
        {{812.5, 10}, false, "4.5 pt right of the pane"},
    };
    for (const Case& k : cases) {
        press(k.press);
        EXPECT_EQ(tap.arm().has_value(), k.arms) << k.what;
        if (tap.arm())
            EXPECT_EQ(tap.arm()->pane, paneB) << k.what;
        release(k.press);
    }
}

TEST_F(PaneDragTapTest, PressesInTextComboBoxesAndNoDragAreasNeverArm)
{
    struct Case {
        QPointF press;
        const char* what;
    } cases[] = {
        {{120, 12}, "the title's TextInput"},
        {{200, 15}, "the ComboBox"},
        {{265, 20}, "the ScrollBar"},
        {{320, 10}, "the no-drag button group"},
        {{700, 20}, "the terminal's top band, inside the header strip"},
    };
    for (const Case& k : cases) {
        press({50, 10});
        ASSERT_TRUE(tap.arm());
        press(k.press);
        EXPECT_FALSE(tap.arm()) << k.what << ": a second press replaces the arm";
        drag(k.press + QPointF(40, 40));
        EXPECT_FALSE(controller->isDragging()) << k.what;
        release(k.press + QPointF(40, 40));
        EXPECT_TRUE(headerTaps.isEmpty()) << k.what;
    }
}

// The overlays cover the whole window and take no press, so they are looked through: what
// counts is the item a press would reach.
TEST_F(PaneDragTapTest, TheOverlaysAreLookedThroughForTheItemUnderThePress)
{
    struct Case {
        QPointF at;
        const char* type;
    } cases[] = {
        {{120, 12}, "QQuickTextInput"},
        {{265, 20}, "QQuickScrollBar"},
        {{700, 200}, "qv::TerminalView"},
        {{50, 10}, "QQuickMouseArea"},
    };
    for (const Case& k : cases) {
        QQuickItem* hit = PaneDragEventTap::itemAt(view.window(), k.at + QPointF(100, 20));
        ASSERT_TRUE(hit) << k.type;
        EXPECT_TRUE(hit->inherits(k.type)) << k.type << " under the press, found " << hit->metaObject()->className();
    }
    EXPECT_EQ(PaneDragEventTap::itemAt(view.window(), {700 + 100, 5 + 20}), nullptr)
        << "above the terminal nothing takes the press";
    press({700, 5});
    EXPECT_TRUE(tap.arm()) << "the header strip above the terminal still drags";
    release({700, 5});
}

TEST_F(PaneDragTapTest, TerminalsCountAsText)
{
    TerminalView terminal;
    QQuickItem inside(&terminal);
    EXPECT_TRUE(PaneDragEventTap::isInsideTextOrScroller(&inside));
    QQuickItem plain;
    EXPECT_FALSE(PaneDragEventTap::isInsideTextOrScroller(&plain));
    EXPECT_FALSE(PaneDragEventTap::isInsideTextOrScroller(nullptr));
}

TEST_F(PaneDragTapTest, APressInAnotherWindowClearsTheArm)
{
    press({50, 10});
    ASSERT_TRUE(tap.arm());
    QQuickWindow other;
    other.resize(300, 300);
    send(QEvent::MouseButtonPress, {50, 10}, &other);
    EXPECT_FALSE(tap.arm());
    send(QEvent::MouseButtonRelease, {50, 10}, &other);
    EXPECT_TRUE(headerTaps.isEmpty());
}

TEST_F(PaneDragTapTest, ALonePaneIsNeverDraggedAndItsReleaseIsAHeaderTap)
{
    controller->setLayout(PaneLayout::layout(leafOf(1), {0, 0, 808, 400}));
    press({50, 10});
    for (double x = 60; x < 600; x += 50)
        drag({x, 200});
    EXPECT_FALSE(controller->isDragging());
    EXPECT_FALSE(closedHand());
    release({600, 200});
    EXPECT_EQ(headerTaps, QList<QUuid>{paneA});
}

TEST_F(PaneDragTapTest, ACancelledDragStaysDownUntilTheRelease)
{
    press({50, 10});
    drag({50, 40});
    ASSERT_TRUE(controller->isDragging());
    controller->cancel();
    EXPECT_FALSE(closedHand()) << "popped at once";
    drag({600, 200});
    drag({650, 200});
    EXPECT_FALSE(controller->isDragging()) << "the same press never restarts it";
    release({650, 200});
    EXPECT_TRUE(swaps.isEmpty());
    EXPECT_TRUE(headerTaps.isEmpty()) << "the release of a cancelled drag is no click";
    EXPECT_FALSE(controller->suppressedUntilRelease());

    press({50, 10});
    drag({50, 40});
    EXPECT_TRUE(controller->isDragging());
    release({50, 40});
}

TEST_F(PaneDragTapTest, ACancelWhoseReleaseNeverComesDoesNotBlockTheNextDrag)
{
    press({50, 10});
    drag({50, 40});
    controller->cancel();
    // The button comes up outside every window: no release arrives. The next press does.
    press({50, 10});
    EXPECT_FALSE(controller->suppressedUntilRelease());
    drag({600, 200});
    ASSERT_TRUE(controller->isDragging());
    EXPECT_EQ(controller->target(), paneB);
    release({600, 200});
    EXPECT_EQ(swaps.size(), 1);
    EXPECT_FALSE(closedHand());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor stack ends balanced";
}

// A header view reused for another pane: its button group must follow the new pane id, or a
// press on the buttons would start a drag of the new pane.
TEST_F(PaneDragTapTest, AReusedHeaderKeepsItsButtonsOutOfDragsOfTheNewPane)
{
    header->setPaneID(paneB);
    exclusion->setPaneID(paneB);
    EXPECT_FALSE(controller->hasExclusionKey(paneA));
    EXPECT_EQ(controller->exclusionCount(paneB), 1);

    press({320, 10});
    EXPECT_FALSE(tap.arm()) << "the buttons stay out of drags";
    release({320, 10});
    press({50, 10});
    ASSERT_TRUE(tap.arm());
    EXPECT_EQ(tap.arm()->pane, paneB);
    release({50, 10});
}

TEST_F(PaneDragTapTest, RegionsFollowTheirWindowVisibilityAndController)
{
    EXPECT_EQ(controller->headerRegionCount(paneA), 1);
    EXPECT_EQ(controller->workspaceRegionCount("/w"), 1);

    // Hidden: registered still, never found.
    view.find("headerA")->setProperty("visible", false);
    EXPECT_EQ(controller->headerPane({view.window(), {150, 30}}), std::nullopt);
    view.find("headerA")->setProperty("visible", true);
    EXPECT_EQ(controller->headerPane({view.window(), {150, 30}}), paneA);

    // Taking the controller out of the tree unregisters every region; putting it back
    // registers them again.
    QQuickItem* canvas = qobject_cast<QQuickItem*>(view.find("canvas"));
    auto* key = qobject_cast<PaneDragKey*>(qmlAttachedPropertiesObject<PaneDragKey>(canvas, false));
    ASSERT_TRUE(key);
    key->setController(nullptr);
    EXPECT_FALSE(controller->hasHeaderKey(paneA));
    EXPECT_FALSE(controller->hasExclusionKey(paneA));
    EXPECT_EQ(controller->workspaceRegionCount("/w"), 1) << "the sidebar keeps its own";
    key->setController(controller);
    EXPECT_EQ(controller->headerRegionCount(paneA), 1);
    EXPECT_EQ(controller->exclusionCount(paneA), 1);

    // Leaving the window unregisters; a destroyed region is gone too.
    QQuickItem* headerItem = qobject_cast<QQuickItem*>(view.find("headerA"));
    headerItem->setParentItem(nullptr);
    EXPECT_FALSE(controller->hasHeaderKey(paneA));
    headerItem->setParentItem(canvas);
    EXPECT_EQ(controller->headerRegionCount(paneA), 1);
    delete header;
    EXPECT_FALSE(controller->hasHeaderKey(paneA));
}

TEST_F(PaneDragTapTest, TheKeyIsInheritedOverriddenAndDroppedWithItsController)
{
    QQuickItem* buttons = qobject_cast<QQuickItem*>(view.find("buttons"));
    EXPECT_EQ(PaneDragKey::of(buttons), controller) << "from the canvas, two levels up";
    EXPECT_EQ(PaneDragKey::of(view.root()), nullptr) << "none by default";

    // An area with a controller of its own: its regions move over to it.
    QuickPaneDragController own;
    auto* headerItem = qobject_cast<QQuickItem*>(view.find("headerA"));
    auto* key = qobject_cast<PaneDragKey*>(qmlAttachedPropertiesObject<PaneDragKey>(headerItem, true));
    key->setController(&own);
    EXPECT_EQ(PaneDragKey::of(buttons), &own);
    EXPECT_EQ(own.headerRegionCount(paneA), 1);
    EXPECT_EQ(own.exclusionCount(paneA), 1);
    EXPECT_FALSE(controller->hasHeaderKey(paneA));
    key->resetController();
    EXPECT_EQ(header->registeredController(), controller);
    EXPECT_EQ(own.headerRegionCount(paneA), 0);

    // Moved under the sidebar, the header takes the sidebar's value (the same controller).
    headerItem->setParentItem(qobject_cast<QQuickItem*>(view.find("sidebar")));
    EXPECT_EQ(header->registeredController(), controller);

    // A controller that goes away leaves its readers with none.
    {
        QuickPaneDragController brief;
        key->setController(&brief);
        EXPECT_EQ(header->registeredController(), &brief);
    }
    EXPECT_EQ(PaneDragKey::of(buttons), nullptr);
    EXPECT_EQ(header->registeredController(), nullptr);
    EXPECT_EQ(exclusion->registeredController(), nullptr);
}

// Destroying an item runs its keys' refreshes on the way: a region's key when the region
// leaves its parent, an item's key when a controller the item owns goes with it. None of
// them may reach into the half-destroyed item or a region that listens on it.
TEST_F(PaneDragTapTest, ItemsDestroyedWhileTheirKeysRefreshHearNothing)
{
    auto* row = new PaneDragWorkspaceRegion;
    row->setWorkspaceID("/dying");
    row->setSize({50, 20});
    row->setParentItem(qobject_cast<QQuickItem*>(view.find("sidebar")));
    ASSERT_EQ(controller->workspaceRegionCount("/dying"), 1);
    delete row;
    EXPECT_FALSE(controller->hasWorkspaceKey("/dying"));

    // The controller is the item's first child, so it goes after the item's destruction began
    // and before the key does.
    auto* item = new QQuickItem;
    auto* owned = new QuickPaneDragController(item);
    auto* key = qobject_cast<PaneDragKey*>(qmlAttachedPropertiesObject<PaneDragKey>(item, true));
    key->setController(owned);
    auto* child = new QQuickItem(item);
    PaneDragWorkspaceRegion region;
    region.setWorkspaceID("/child");
    region.setParentItem(child);
    EXPECT_EQ(PaneDragKey::of(child), owned);
    bool dying = false;
    int toldWhileDying = 0;
    QObject::connect(item, &QObject::destroyed, [&] { dying = true; });
    QObject::connect(key, &PaneDragKey::controllerChanged, [&] { toldWhileDying += dying; });
    delete item;
    EXPECT_TRUE(dying);
    EXPECT_EQ(toldWhileDying, 0);
    EXPECT_EQ(PaneDragKey::of(&region), nullptr);
}

TEST_F(PaneDragTapTest, RegionsMadeInCodeRegisterOnceInAWindow)
{
    PaneDragWorkspaceRegion row;
    row.setWorkspaceID("/code");
    row.setSize({50, 20});
    EXPECT_FALSE(controller->hasWorkspaceKey("/code"));
    row.setParentItem(qobject_cast<QQuickItem*>(view.find("sidebar")));
    EXPECT_EQ(controller->workspaceRegionCount("/code"), 1);
    row.setWorkspaceID("/renamed");
    EXPECT_FALSE(controller->hasWorkspaceKey("/code"));
    EXPECT_EQ(controller->workspaceRegionCount("/renamed"), 1);
    row.setParentItem(nullptr);
    EXPECT_FALSE(controller->hasWorkspaceKey("/renamed"));
}

TEST_F(PaneDragTapTest, UnwiringClearsTheArmAndTheMonitor)
{
    press({50, 10});
    ASSERT_TRUE(tap.arm());
    tap.unwire();
    EXPECT_FALSE(tap.arm());
    EXPECT_TRUE(tap.monitor().tokens().isEmpty());
    release({50, 10});
    EXPECT_TRUE(headerTaps.isEmpty());
}

} // namespace
