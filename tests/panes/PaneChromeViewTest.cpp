#include "PaneTestSupport.h"
#include "support/ViewHarness.h"

#include "panes/NewPaneButtonModel.h"
#include "panes/PaneDragEventTap.h"
#include "panes/PaneDragKey.h"
#include "panes/PaneDropTargetsEnabledKey.h"
#include "panes/PaneRoomKey.h"
#include "panes/PaneDragOverlayModel.h"
#include "panes/PaneDragRootRegion.h"
#include "panes/PaneHeaderButtonLook.h"
#include "panes/PaneHeaderLook.h"
#include "panes/PaneMenuSpec.h"
#include "panes/QuickPaneDragController.h"
#include "panes/ScreenAnchor.h"
#include "panes/ScreenAnchorReader.h"
#include "panes/WorkspaceDropFeedbackModel.h"
#include "ui/kit/ColorConversion.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ThemePalette.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using namespace qv::test;

namespace {

// ---- Where an anchored menu opens ----

// A 22-point button at (300, 100) of a 600 × 400 window, its reader behind it.
class MenuOriginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.load("import QtQuick\nItem { width: 600; height: 400 }")) << view.errors().toStdString();
        button.setParentItem(view.root());
        button.setPosition({300, 100});
        button.setSize({22, 22});
        reader.setParentItem(&button);
        reader.setSize({22, 22});
        reader.setAnchor(&anchor);
    }

    QPointF origin(const std::optional<MouseRelease>& release, double now = 10)
    {
        const auto o = anchor.menuOrigin(release, now);
        EXPECT_TRUE(o);
        EXPECT_EQ(o ? o->window : nullptr, view.window());
        return o ? o->point : QPointF(-1, -1);
    }
    MouseRelease at(QPointF p, double time = 10, QWindow* window = nullptr)
    {
        return {window ? window : view.window(), p, time};
    }

    ViewHarness view{QSize(600, 400)};
    QQuickItem button;
    ScreenAnchorReader reader;
    ScreenAnchor anchor;
};

TEST_F(MenuOriginTest, OpensUnderTheButtonOrUnderAFreshClickElsewhere)
{
    const QPointF underButton(322 - 232, 122 + 4);
    // A click at (500, 300) re-centres the 22-point rectangle there: right 511, bottom 311.
    const QPointF underClick(511 - 232, 311 + 4);
    QQuickWindow other;
    struct Case {
        const char* what;
        std::optional<MouseRelease> release;
        QPointF expected;
    } cases[] = {
        {"no event", std::nullopt, underButton},
        {"fresh, outside", at({500, 300}, 10), underClick},
        {"0.49 s old", at({500, 300}, 10 - 0.49), underClick},
        {"0.5 s old", at({500, 300}, 10 - 0.5), underButton},
        {"from the future", at({500, 300}, 10.2), underButton},
        {"another window", at({500, 300}, 10, &other), underButton},
        {"inside the button", at({310, 110}), underButton},
        {"within 1 pt of it", at({322.9, 122.9}), underButton},
        {"just past 1 pt", at({323.2, 111}), QPointF(323.2 + 11 - 232, 111 + 11 + 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(origin(c.release), c.expected) << c.what;
}

TEST_F(MenuOriginTest, NothingWithoutAViewOrAWindow)
{
    ScreenAnchor lonely;
    EXPECT_FALSE(lonely.menuOrigin(std::nullopt, 0)) << "no reader ever registered";

    QQuickItem offscreen;
    ScreenAnchorReader outside(&offscreen);
    ScreenAnchor unshown;
    outside.setAnchor(&unshown);
    EXPECT_EQ(unshown.sourceView(), &outside);
    EXPECT_FALSE(unshown.menuOrigin(std::nullopt, 0)) << "its view is in no window";

    {
        ScreenAnchorReader gone(&button);
        ScreenAnchor taken;
        gone.setAnchor(&taken);
        EXPECT_TRUE(taken.menuOrigin(std::nullopt, 0));
        gone.setAnchor(&taken);
        EXPECT_EQ(taken.sourceView(), &gone);
        auto* raw = new ScreenAnchorReader(&button);
        raw->setAnchor(&anchor);
        delete raw;
        EXPECT_FALSE(anchor.menuOrigin(std::nullopt, 0)) << "a reader taken down lets go";
    }
}

TEST(ScreenAnchorReader, HandOverBetweenTwoReaders)
{
    ScreenAnchor anchor;
    ScreenAnchor another;
    ScreenAnchorReader first;
    ScreenAnchorReader second;

    first.setAnchor(&anchor);
    EXPECT_EQ(anchor.sourceView(), &first);
    second.setAnchor(&anchor);
    EXPECT_EQ(anchor.sourceView(), &second) << "the second reader takes the anchor";
    first.setAnchor(&anchor);
    EXPECT_EQ(anchor.sourceView(), &first) << "the same anchor again points it back";
    second.setAnchor(&another);
    EXPECT_EQ(anchor.sourceView(), &first) << "letting go of an anchor held by another reader leaves it";
    EXPECT_EQ(another.sourceView(), &second);
    first.setAnchor(nullptr);
    EXPECT_EQ(anchor.sourceView(), nullptr);
}

// ---- The root region ----

TEST(PaneDragRootRegion, RegistersLastWinsAndLetsGoOnlyOfItself)
{
    ViewHarness view{QSize(200, 200)};
    ASSERT_TRUE(view.load("import QtQuick\nItem { width: 200; height: 200 }"));
    QuickPaneDragController one;
    QuickPaneDragController two;

    auto* a = new PaneDragRootRegion;
    a->setController(&one);
    a->setParentItem(view.root());
    EXPECT_EQ(one.rootOverlay(), a);
    auto* b = new PaneDragRootRegion;
    b->setController(&one);
    b->setParentItem(view.root());
    EXPECT_EQ(one.rootOverlay(), b) << "the one attached last";
    delete a;
    EXPECT_EQ(one.rootOverlay(), b) << "the other going away leaves it";

    b->setController(&two);
    EXPECT_EQ(one.rootOverlay(), nullptr) << "a controller swap lets go of the old one";
    EXPECT_EQ(two.rootOverlay(), b);

    auto* c = new PaneDragRootRegion;
    c->setController(&two);
    EXPECT_EQ(two.rootOverlay(), c);
    b->setParentItem(nullptr);
    EXPECT_EQ(two.rootOverlay(), b) << "moving out of its window registers it again";
    delete c;
    EXPECT_EQ(two.rootOverlay(), b);
    delete b;
    EXPECT_EQ(two.rootOverlay(), nullptr);
}

// ---- Looks ----

TEST(PaneHeaderLook, BackgroundTooltipAndRoom)
{
    ThemePalette palette(Palette::dark());
    ThemePalette* p = &palette;
    PaneHeaderLook look;
    look.setTheme(p);
    look.setDragLabel("Claude");
    struct Case {
        bool focused, hovering, drag;
        QColor background;
    } cases[] = {
        {true, true, true, withOpacity(p->selectedFill(), 0.5)},
        {true, false, false, withOpacity(p->selectedFill(), 0.5)},
        {false, true, true, withOpacity(p->accent(), 0.07)},
        {false, true, false, p->hoverFill()},
        {false, false, true, QColor(Qt::transparent)},
    };
    for (const Case& c : cases) {
        look.setFocused(c.focused);
        look.setHovering(c.hovering);
        look.setDragEnabled(c.drag);
        EXPECT_EQ(look.background(), c.background) << c.focused << c.hovering << c.drag;
    }
    look.setDragEnabled(false);
    EXPECT_EQ(look.leadHelp(), "Claude");
    look.setDragEnabled(true);
    EXPECT_EQ(look.leadHelp(), "Claude — grab and drag over another pane to swap");
    for (auto [w, room] : {std::pair{339.5, "tight"}, {340.0, "roomy"}, {259.9, "cramped"}, {0.0, "roomy"}}) {
        look.setWidth(w);
        EXPECT_EQ(look.roomName(), room) << w;
    }

    PaneHeaderButtonLook close;
    close.setTheme(p);
    close.setDestructive(true);
    EXPECT_EQ(close.glyph(), p->textFaint());
    EXPECT_EQ(close.fill(), QColor(Qt::transparent));
    close.setHovering(true);
    EXPECT_EQ(close.glyph(), p->statusFailed());
    EXPECT_EQ(close.fill(), withOpacity(p->statusFailed(), 0.14));
    PaneHeaderButtonLook plus;
    plus.setTheme(p);
    plus.setPinned(true);
    EXPECT_EQ(plus.glyph(), p->textPrimary());
    EXPECT_EQ(plus.fill(), p->hoverFill());
}

// ---- The header and overlays in one scene, driven by synthetic mouse events ----

const QUuid paneA = uuid(1);
const QUuid paneB = uuid(2);

// A canvas of two panes (A at x 0..396, B at x 404..800) under a header for A, the canvas
// overlay over both, and the root overlay over the whole window.
const char* sceneQml = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Panes
Item {
    id: scene
    width: 1000; height: 400
    property bool withRoot: true
    property int focusCount: 0
    property int escapes: 0
    PaneDragController { id: dragController; objectName: "controller" }
    PaneMenuSpec { id: emptySpec; objectName: "overflow" }
    Item {
        id: canvas; objectName: "canvas"; x: 100; y: 0; width: 800; height: 400
        PaneDragKey.controller: dragController
        Item {
            objectName: "focusedTerminal"; focus: true; anchors.fill: parent
            Keys.onEscapePressed: scene.escapes++
        }
        PaneHeaderChrome {
            objectName: "header"; x: 0; y: 0; width: 396
            dragID: "00000000-0000-0000-0000-000000000001"
            dragLabel: "Claude Code"
            overflow: emptySpec
            lead: Component { PaneIdentityLead { objectName: "lead"; agent: "claude"; status: "green"; title: "Refactor the parser" } }
            onFocusPane: scene.focusCount++
        }
        PaneDragOverlay { objectName: "canvasOverlay"; anchors.fill: parent; drag: dragController }
    }
    Loader {
        anchors.fill: parent
        active: scene.withRoot
        sourceComponent: PaneDragRootOverlay { objectName: "rootOverlay"; drag: dragController }
    }
}
)";

class PaneChromeSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.load(sceneQml)) << view.errors().toStdString();
        controller = qobject_cast<PaneDragController*>(view.find("controller"));
        ASSERT_TRUE(controller);
        controller->setLayout(PaneLayout::layout(PaneNode::split(uuid(90), V, {leafOf(1), leafOf(2)}, {0.5, 0.5}),
                                                 {0, 0, 800, 400}));
        view.settle();
    }

    void startDrag(QPointF canvasPoint)
    {
        controller->begin(paneA, PaneDragGhost{"Refactor the parser", PaneDragGhost::Mark::forAgent(CodingAgent::claude),
                                               PaneDragGhost::Liveness::running});
        moveTo(canvasPoint);
    }
    void moveTo(QPointF canvasPoint)
    {
        controller->move({view.window(), canvasPoint + QPointF(100, 0)}, canvasPoint);
        view.settle(200);
    }
    int visibleGhosts()
    {
        int n = 0;
        for (QQuickItem* item : view.root()->findChildren<QQuickItem*>("dragGhost"))
            n += item->isVisible() && item->opacity() > 0.5;
        return n;
    }
    int focusCount() { return view.root()->property("focusCount").toInt(); }
    // Through the platform's key path, where shortcuts are matched.
    void key(int k) { QTest::keyClick(view.window(), Qt::Key(k)); }

    ViewHarness view{QSize(1000, 400)};
    PaneDragController* controller = nullptr;
};

TEST_F(PaneChromeSceneTest, ClicksOverBothOverlaysReachTheHeaderBeneath)
{
    view.click({150, 15});
    EXPECT_EQ(focusCount(), 1) << "idle overlays";
    startDrag({600, 200});
    ASSERT_TRUE(controller->isDragging());
    view.click({150, 15});
    EXPECT_EQ(focusCount(), 2) << "overlays showing a drag still let the click through";
    controller->abandon();
}

TEST_F(PaneChromeSceneTest, OneGhostWithOrWithoutARootRegion)
{
    EXPECT_TRUE(controller->rootOverlay());
    startDrag({600, 200});
    EXPECT_EQ(visibleGhosts(), 1);
    auto* ghost = view.root()->findChild<QQuickItem*>("rootOverlay")->findChild<QQuickItem*>("dragGhost");
    ASSERT_TRUE(ghost);
    EXPECT_TRUE(ghost->isVisible()) << "the root overlay draws it";
    EXPECT_EQ(ghost->x() + ghost->width() / 2, 700) << "at the overlay pointer, in window space";
    controller->abandon();
    view.settle(300);
    EXPECT_EQ(visibleGhosts(), 0);

    view.root()->setProperty("withRoot", false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view.settle();
    EXPECT_FALSE(controller->rootOverlay());
    startDrag({600, 200});
    EXPECT_EQ(visibleGhosts(), 1);
    ghost = view.find("canvasOverlay")->findChild<QQuickItem*>("dragGhost");
    EXPECT_TRUE(ghost->isVisible()) << "the canvas overlay draws it";
    EXPECT_EQ(ghost->x() + ghost->width() / 2, 600) << "at the canvas pointer";
    controller->abandon();
}

TEST_F(PaneChromeSceneTest, EscapeCancelsADragOnceAndOtherwiseReachesTheFocusedView)
{
    view.window()->requestActivate();
    startDrag({600, 200});
    ASSERT_TRUE(controller->isDragging());
    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->isDragging());
    EXPECT_TRUE(controller->suppressedUntilRelease()) << "cancelled, not dropped";
    EXPECT_EQ(view.root()->property("escapes").toInt(), 0) << "the drag took the key";
    view.settle();
    key(Qt::Key_Escape);
    EXPECT_EQ(view.root()->property("escapes").toInt(), 1) << "with no drag Escape goes on to the focused view";
    controller->end();
}

TEST_F(PaneChromeSceneTest, OverlayModelFollowsTheTargetAndTheSidebar)
{
    PaneDragOverlayModel* model = view.find("canvasOverlay")->property("model").value<PaneDragOverlayModel*>();
    ASSERT_TRUE(model);
    startDrag({100, 200});
    EXPECT_EQ(model->sourceFrame(), QRectF(0, 0, 396, 400));
    EXPECT_FALSE(model->hasTarget());
    EXPECT_FALSE(model->isOverTarget());
    EXPECT_EQ(model->accessibleLabel(), "Dragging Refactor the parser");
    EXPECT_EQ(model->ghostAgent(), "claude");
    moveTo({600, 200});
    EXPECT_TRUE(model->hasTarget());
    EXPECT_EQ(model->targetFrame(), QRectF(404, 0, 396, 400));
    EXPECT_EQ(model->hintSymbol(), "arrow.left.arrow.right");
    EXPECT_EQ(model->accessibleLabel(), "Dragging Refactor the parser — drop to swap");
    controller->abandon();
    view.settle();
    EXPECT_EQ(model->ghostTitle(), "Refactor the parser") << "kept for the fade-out";
    EXPECT_EQ(model->targetFrame(), QRectF(404, 0, 396, 400));
}

TEST_F(PaneChromeSceneTest, TheHeaderRegistersAndHidesAnEmptyOverflow)
{
    EXPECT_EQ(controller->headerRegionCount(paneA), 1);
    EXPECT_EQ(controller->exclusionCount(paneA), 1);
    EXPECT_FALSE(view.find("overflowButton")->property("visible").toBool());
    auto* header = qobject_cast<QQuickItem*>(view.find("header"));
    EXPECT_EQ(header->height(), 30);
    EXPECT_TRUE(header->property("dragEnabled").toBool());
    EXPECT_EQ(header->property("room").toString(), "roomy");
    auto* lead = qobject_cast<QQuickItem*>(view.find("lead"));
    ASSERT_TRUE(lead);
    EXPECT_EQ(PaneRoomKey::of(lead), "roomy");
    header->setWidth(300);
    EXPECT_EQ(header->property("room").toString(), "tight");
    EXPECT_EQ(PaneRoomKey::of(lead), "tight") << "the header hands its room to its content";
    header->setWidth(200);
    EXPECT_EQ(PaneRoomKey::of(lead), "cramped");
    EXPECT_EQ(PaneRoomKey::of(qobject_cast<QQuickItem*>(view.find("canvas"))), "roomy") << "outside any header";
    EXPECT_EQ(view.find("closeButton")->property("help").toString(), "Close pane (Ctrl+Shift+W)");

    // The open hand while the pane can be dragged, the pointing hand on the buttons.
    auto cursorOf = [&](const char* name) { return view.find(name)->property("cursorShape").toInt(); };
    EXPECT_EQ(cursorOf("headerClickArea"), Qt::OpenHandCursor);
    EXPECT_EQ(view.find("closeButton")->findChild<QObject*>("buttonArea")->property("cursorShape").toInt(),
              Qt::PointingHandCursor);
    header->setProperty("canDrag", false);
    EXPECT_EQ(cursorOf("headerClickArea"), Qt::ArrowCursor);
    EXPECT_EQ(header->property("look").value<PaneHeaderLook*>()->leadHelp(), "Claude Code");

    // An overflow menu with a row shows its button first in the group.
    auto* spec = qobject_cast<PaneMenuSpec*>(view.find("overflow"));
    ContextMenuSpec one;
    ContextMenuItem restart;
    restart.title = "Restart";
    one.sections = {{}, {restart}};
    spec->setSpec(one);
    EXPECT_TRUE(view.find("overflowButton")->property("visible").toBool());
    spec->setSpec(ContextMenuSpec{std::nullopt, {{}, {}}});
    EXPECT_FALSE(view.find("overflowButton")->property("visible").toBool()) << "only empty sections";
}

TEST_F(PaneChromeSceneTest, ThePlusOpensTheMenuUnderItselfAndStaysLitUntilItCloses)
{
    auto* plus = qobject_cast<QQuickItem*>(view.find("newPaneButton"));
    ASSERT_TRUE(plus);
    auto* model = plus->property("menuButton").value<NewPaneButtonModel*>();
    const QRectF r = plus->mapRectToScene(QRectF(0, 0, plus->width(), plus->height()));
    QSignalSpy opened(model, &NewPaneButtonModel::openChanged);
    view.click(r.center().toPoint());
    EXPECT_EQ(opened.count(), 1);
    view.settle();
    ASSERT_TRUE(model->anchor()->sourceView());
    ContextMenuPresenter& presenter = ContextMenuPresenter::shared();
    ASSERT_TRUE(presenter.isOpen());
    EXPECT_TRUE(model->isOpen());
    EXPECT_TRUE(plus->property("pinned").toBool());
    // The menu is taller than this window, so the presenter keeps it inside; the origin it
    // was asked for is right-aligned with the button, 4 points below it.
    EXPECT_NEAR(presenter.placement().frame.right(), r.right(), 0.01);
    const auto origin = model->anchor()->menuOrigin(std::nullopt, 0);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->point, QPointF(r.right() - 232, r.bottom() + 4));
    presenter.dismiss(false);
    EXPECT_FALSE(model->isOpen());
    EXPECT_FALSE(plus->property("pinned").toBool());
}

// ---- Help tips while the pointer does something else ----

// What a tip draws: its text sits in the tip's own item, shown only while the tip is.
QQuickItem* tipText(QObject* tip)
{
    return tip ? tip->property("contentItem").value<QQuickItem*>() : nullptr;
}

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The header's tip stands by its title, and the drag that starts from under it shows
// no tip in any of its frames, the first one included: the controller's state is read as
// each frame is synchronised.
TEST_F(PaneChromeSceneTest, ADragStartedUnderAShowingTipShowsNoTip)
{
    PaneDragEventTap tap;
    tap.setAnchor(qobject_cast<QQuickItem*>(view.find("canvas")));
    tap.wire(
        controller,
        [](const QUuid&) { return std::optional(PaneDragGhost{"Claude Code", PaneDragGhost::Mark::files(), {}}); },
        {});
    QObject* tip = view.find("leadTip");
    QQuickItem* text = tipText(tip);
    ASSERT_TRUE(text);
    auto* lead = qobject_cast<QQuickItem*>(view.find("headerLead"));
    const QRectF leadRect = sceneRect(lead);
    view.moveMouse(leadRect.center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->isVisible(); }, 3000));
    // Under the header, from the title's leading edge, not up in the window's title bar.
    const QRectF tipRect = sceneRect(text);
    const QRectF headerRect = sceneRect(qobject_cast<QQuickItem*>(view.find("header")));
    EXPECT_GE(tipRect.top(), headerRect.bottom());
    EXPECT_LE(tipRect.top(), headerRect.bottom() + 16);
    EXPECT_NEAR(tipRect.left(), leadRect.left(), 12);

    std::optional<bool> tipInFirstFrame;
    int dragFrames = 0;
    bool tipInAnyFrame = false;
    QObject::connect(
        view.window(), &QQuickWindow::beforeSynchronizing, view.window(),
        [&] {
            if (!controller->isDragging())
                return;
            ++dragFrames;
            if (!tipInFirstFrame)
                tipInFirstFrame = text->isVisible();
            tipInAnyFrame |= text->isVisible();
        },
        Qt::DirectConnection);
    const QPoint start = leadRect.center().toPoint();
    view.press(start);
    EXPECT_FALSE(controller->isDragging());
    for (int step = 1; step <= 4; ++step)
        view.moveMouse(start + QPoint(0, 30 * step));
    ASSERT_TRUE(controller->isDragging());
    view.settle(300);
    ASSERT_GT(dragFrames, 0);
    EXPECT_EQ(tipInFirstFrame, std::optional(false));
    EXPECT_FALSE(tipInAnyFrame);
    // Dropped back on the title: no tip springs up under the pointer that carried the pane.
    view.moveMouse(start);
    view.release(start);
    EXPECT_FALSE(controller->isDragging());
    view.settle(900);
    EXPECT_FALSE(text->isVisible());
    view.moveMouse({950, 380});
    view.moveMouse(leadRect.center().toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return text->isVisible(); }, 3000)) << "the pointer came back";
    tap.unwire();
}

TEST_F(PaneChromeSceneTest, AMenuOpeningSendsTheTipAway)
{
    auto* plus = qobject_cast<QQuickItem*>(view.find("newPaneButton"));
    ASSERT_TRUE(plus);
    QQuickItem* text = tipText(plus->findChild<QObject*>("buttonTip"));
    ASSERT_TRUE(text);
    const QPoint centre = sceneRect(plus).center().toPoint();
    view.moveMouse(centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->isVisible(); }, 3000));
    view.click(centre);
    ContextMenuPresenter& presenter = ContextMenuPresenter::shared();
    ASSERT_TRUE(presenter.isOpen());
    EXPECT_FALSE(text->isVisible());
    presenter.dismiss(false);
    view.settle(900);
    EXPECT_FALSE(text->isVisible()) << "not back until the pointer leaves and returns";
}

// ---- Drop slots ----

TEST(WorkspaceDropFeedback, LitOnlyOverTheSidebar)
{
    ViewHarness view{QSize(400, 300)};
    ASSERT_TRUE(view.load(R"(
import QtQuick
import Qv.Panes
Item {
    width: 400; height: 300
    PaneDragController { id: drag; objectName: "controller" }
    Item {
        objectName: "sidebar"; width: 100; height: 300
        PaneDragKey.controller: drag
        PaneDragSidebarRegion { anchors.fill: parent }
        Item {
            y: 0; width: 100; height: 40
            PaneDragWorkspaceRegion { anchors.fill: parent; workspaceID: "/a" }
            WorkspacePaneDropFeedback { objectName: "slotA"; anchors.fill: parent; controller: drag; workspaceID: "/a" }
        }
        Item {
            y: 50; width: 100; height: 40
            PaneDragWorkspaceRegion { anchors.fill: parent; workspaceID: "/b" }
            WorkspacePaneDropFeedback { objectName: "slotB"; anchors.fill: parent; controller: drag; workspaceID: "/b" }
        }
        Item {
            y: 100; width: 100; height: 40
            PaneDragWorkspaceRegion { anchors.fill: parent; workspaceID: "/c" }
            WorkspacePaneDropFeedback { objectName: "slotC"; anchors.fill: parent; controller: drag; workspaceID: "/c" }
        }
    }
}
)")) << view.errors().toStdString();
    auto* controller = qobject_cast<PaneDragController*>(view.find("controller"));
    controller->setLayout(PaneLayout::layout(PaneNode::split(uuid(90), V, {leafOf(1), leafOf(2)}, {0.5, 0.5}),
                                             {0, 0, 300, 300}));
    controller->setCanCreateTab([](const QUuid&, const QString& w) { return w != "/c"; });
    auto light = [&](const char* slot) { return view.find(slot)->property("highlight").toString(); };
    auto at = [&](QPointF window) { controller->move({view.window(), window}, window - QPointF(100, 0)); };

    controller->begin(paneA, PaneDragGhost{"x", PaneDragGhost::Mark::files(), {}});
    at({250, 150});
    EXPECT_EQ(light("slotA"), "") << "over the canvas nothing is lit";
    EXPECT_EQ(light("slotB"), "");
    at({50, 250});
    EXPECT_EQ(light("slotA"), "armed");
    EXPECT_EQ(light("slotB"), "armed");
    EXPECT_EQ(light("slotC"), "") << "a workspace that refuses the pane";
    at({50, 20});
    EXPECT_EQ(light("slotA"), "active");
    EXPECT_EQ(light("slotB"), "armed");
    at({50, 120});
    EXPECT_EQ(light("slotC"), "") << "never lit, even under the pointer";
    at({50, 20});
    auto* slotA = qobject_cast<QQuickItem*>(view.find("slotA"));
    qobject_cast<PaneDropTargetsEnabledKey*>(qmlAttachedPropertiesObject<PaneDropTargetsEnabledKey>(slotA->parentItem()))
        ->setEnabled(false);
    EXPECT_EQ(light("slotA"), "") << "drop targets switched off where the slot sits";
    EXPECT_EQ(light("slotB"), "armed");
    controller->abandon();
    EXPECT_EQ(light("slotA"), "");

    // A click on a lit slot reaches the row beneath: the slot takes no input.
    auto* slot = qobject_cast<QQuickItem*>(view.find("slotA"));
    EXPECT_EQ(slot->acceptedMouseButtons(), Qt::NoButton);
    EXPECT_FALSE(slot->acceptHoverEvents());
}

} // namespace
