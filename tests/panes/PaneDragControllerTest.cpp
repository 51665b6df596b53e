/*
 * Drives a PaneDragController through whole pane drags against a fake platform and checks what it
 * publishes and which drop callback it runs. The fixture gives each test a controller with two
 * panes, callbacks that record into lists, and fake views with set rectangles in one of two
 * windows. A drag goes begin, move, then end or a release sent through the platform's monitor;
 * cancel and abandon leave it without a drop. Cursor pushes, pops and monitors are counted on the
 * platform, so a leak shows up as an imbalance. The last test replays random sequences and checks
 * the same rules after each step.
 */
#include "FakeDragPlatform.h"
#include "PaneTestSupport.h"

#include "panes/PaneDragController.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <random>

using namespace qv;
using namespace qv::test;

namespace {

// These ids belong to leafOf(1) to leafOf(3), so paneA is the left pane of twoPanes() and paneB
// the right one. paneC is absent from that layout and serves as a pane the layout does not know.
const QUuid paneA = uuid(1);
const QUuid paneB = uuid(2);
const QUuid paneC = uuid(3);

// Two panes side by side in 808 x 400: A spans x 0..400, B x 408..808.
PaneLayout twoPanes()
{
    // The 8 pt gap comes off before the fractions apply: (808 - 8) * 0.5 = 400 for each pane,
    // hence B starts at 408.
    return PaneLayout::layout(PaneNode::split(uuid(90), V, {leafOf(1), leafOf(2)}, {0.5, 0.5}), {0, 0, 808, 400});
}

// Fills the same canvas with A alone, so there is no other pane to drop on and begin must refuse.
PaneLayout onePane() { return PaneLayout::layout(leafOf(1), {0, 0, 808, 400}); }

// Mark and liveness are fixed, so two ghosts made from the same title compare equal and a test can
// check the published ghost by value.
PaneDragGhost ghostOf(const QString& title)
{
    return {title, PaneDragGhost::Mark::forAgent(CodingAgent::claude), PaneDragGhost::Liveness::running};
}

// One record for both callbacks: a swap stores the short id of the target pane in other, a new tab
// stores the workspace id there. Keeping them in one list also shows that a drop ran one callback
// and not both.
struct Drop {
    QString kind;
    QUuid source;
    QString other;
    // Compares kind, source and other together, which lets a whole list of drops be checked with
    // one EXPECT_EQ.
    bool operator==(const Drop&) const = default;
};

class PaneDragControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        c = platform.controller();
        // Without a layout of at least two panes begin does nothing, so the fixture sets one
        // before any test body runs.
        c->setLayout(twoPanes());
        c->setOnSwap([this](const QUuid& s, const QUuid& t) { drops.append({"swap", s, shortID(t)}); });
        c->setOnCreateTab([this](const QUuid& s, const QString& w) { drops.append({"tab", s, w}); });
        // Logs each question before answering it, so a test can check which workspaces were asked
        // for and in what order. An id added to refused takes effect at the next move, because the
        // list is read on each call.
        c->setCanCreateTab([this](const QUuid&, const QString& w) {
            asked.append(w);
            return !refused.contains(w);
        });
    }

    // The event position is in window coordinates. Passing no window means the main one; tests
    // that need a mismatch pass otherWindow.
    PaneDragMouseEvent at(QPointF p, const QObject* w = nullptr) const { return {w ? w : &window, p}; }
    // Canvas and window coincide in these tests.
    void moveTo(QPointF p) { c->move(at(p), p); }

    // Checks everything a finished drag must have cleared. Suppression and monitors are left out
    // on purpose of the check, since a cancelled drag is idle while both remain; tests look at
    // those themselves.
    void expectIdle(const char* where)
    {
        SCOPED_TRACE(where);
        EXPECT_FALSE(c->isDragging());
        EXPECT_FALSE(c->ghost());
        EXPECT_FALSE(c->target());
        EXPECT_EQ(c->phase(), PaneDragPhase::idle());
        EXPECT_TRUE(c->eligibleWorkspaceIDs().isEmpty());
        EXPECT_FALSE(c->cursorPushed());
        // Compares the two totals instead of fixed numbers, so the check also holds after several
        // drags in one test.
        EXPECT_EQ(platform.pushes, platform.pops) << "cursor stack balanced";
    }

    // Members are destroyed in reverse order, so the controller goes before the windows and the
    // platform. It has to: its destructor pops the cursor and removes the monitor through the
    // platform.
    FakeDragPlatform platform;
    QObject window;
    QObject otherWindow;
    std::unique_ptr<PaneDragController> c;
    QList<Drop> drops;
    QStringList asked;
    QStringList refused;
};

TEST_F(PaneDragControllerTest, BeginPublishesTheDragPushesOneCursorAndInstallsOneMonitor)
{
    // Created after SetUp, so the one signal counted below comes from begin itself.
    QSignalSpy phase(c.get(), &PaneDragController::phaseChanged);
    c->begin(paneA, ghostOf("A"));
    EXPECT_EQ(c->source(), paneA);
    EXPECT_EQ(c->ghost(), ghostOf("A"));
    EXPECT_EQ(c->phase(), PaneDragPhase::canvas());
    EXPECT_FALSE(c->target());
    EXPECT_TRUE(c->cursorPushed());
    EXPECT_EQ(platform.pushes, 1);
    EXPECT_EQ(platform.monitors.size(), 1u);
    EXPECT_EQ(phase.count(), 1);

    // A second begin over a live drag resets it first: one cursor and one monitor still.
    c->begin(paneB, ghostOf("B"));
    EXPECT_EQ(c->source(), paneB);
    // The totals are now 2 pushes and 1 pop: the reset popped the first drag's cursor before the
    // second pushed its own.
    EXPECT_EQ(platform.pushes - platform.pops, 1);
    EXPECT_EQ(platform.monitors.size(), 1u);
}

TEST_F(PaneDragControllerTest, ALonePaneOrNoLayoutNeverDragsButAStaleDragIsStillReset)
{
    c->setLayout(std::nullopt);
    c->begin(paneA, ghostOf("A"));
    expectIdle("no layout");
    EXPECT_TRUE(platform.monitors.empty());

    c->setLayout(twoPanes());
    c->begin(paneA, ghostOf("A"));
    // Changing the layout in mid-drag leaves a drag whose source has no partner left. The next
    // begin must clear it even though it then declines to start a new one.
    c->setLayout(onePane());
    c->begin(paneA, ghostOf("A"));
    expectIdle("one pane after a stale drag");

    // Without a layout move does nothing and publishes nothing.
    c->setLayout(std::nullopt);
    QSignalSpy pointer(c.get(), &PaneDragController::pointerChanged);
    moveTo({100, 100});
    EXPECT_EQ(pointer.count(), 0);
}

// Distance is measured to the pane rectangles, and the nearest pane is chosen before the source is
// ruled out. At x 402 A is 2 pt away and B 6 pt, so A wins and the result is no target, not B.
TEST_F(PaneDragControllerTest, MoveTargetsTheNearestPaneWithinEightPointsButNeverTheSource)
{
    c->begin(paneA, ghostOf("A"));
    struct Case {
        QPointF pointer;
        std::optional<QUuid> target;
        const char* what;
    } cases[] = {
        {{600, 200}, paneB, "inside B"},
        {{405, 200}, paneB, "in the gap, nearer B"},
        {{402, 200}, std::nullopt, "in the gap, nearer A (the source)"},
        {{100, 100}, std::nullopt, "over the source"},
        {{815.9, 200}, paneB, "7.9 pt right of B"},
        {{816.5, 200}, std::nullopt, "8.5 pt right of B"},
        {{600, 408}, paneB, "8 pt below B"},
    };
    for (const Case& k : cases) {
        moveTo(k.pointer);
        EXPECT_EQ(c->target(), k.target) << k.what;
        EXPECT_EQ(c->pointer(), k.pointer) << k.what;
        EXPECT_EQ(c->overlayPointer(), k.pointer) << k.what << ": no root overlay";
        EXPECT_EQ(c->phase(), PaneDragPhase::canvas()) << k.what;
    }
}

TEST_F(PaneDragControllerTest, TargetAndPhaseArePublishedOnlyWhenTheyChange)
{
    c->begin(paneA, ghostOf("A"));
    // The spies start after begin, so its own phase change is not counted. All three moves stay
    // inside B: the first sets the target, the others change nothing but the pointer.
    QSignalSpy target(c.get(), &PaneDragController::targetChanged);
    QSignalSpy phase(c.get(), &PaneDragController::phaseChanged);
    QSignalSpy pointer(c.get(), &PaneDragController::pointerChanged);
    moveTo({600, 200});
    moveTo({610, 210});
    moveTo({620, 220});
    EXPECT_EQ(target.count(), 1);
    EXPECT_EQ(phase.count(), 0);
    EXPECT_EQ(pointer.count(), 3);
}

TEST_F(PaneDragControllerTest, OverlayPointerIsInTheRootOverlaySpaceOnlyInItsOwnWindow)
{
    // An origin of (-20, -30) makes the overlay space differ from the window space, so a mix-up of
    // the two would show in the numbers.
    QObject* overlay = platform.view(&window, {-20, -30, 2000, 2000});
    c->setRootOverlay(overlay);
    c->begin(paneA, ghostOf("A"));
    // The canvas point differs from the window point here. pointer() takes the canvas point as
    // given, while overlayPointer() is worked out from the window point: 600 + 20 = 620 and 200 +
    // 30 = 230.
    c->move(at({600, 200}), {580, 190});
    EXPECT_EQ(c->pointer(), QPointF(580, 190));
    EXPECT_EQ(c->overlayPointer(), QPointF(620, 230));

    // The overlay now sits in another window than the event, so its coordinates mean nothing for
    // this pointer and overlayPointer() falls back to the canvas point.
    platform.at(overlay).window = &otherWindow;
    c->move(at({600, 200}), {580, 190});
    EXPECT_EQ(c->overlayPointer(), QPointF(580, 190));

    // Another overlay's detachment leaves the slot alone; its own clears it.
    QObject* stranger = platform.view(&window, {});
    c->clearRootOverlay(stranger);
    EXPECT_EQ(c->rootOverlay(), overlay);
    c->clearRootOverlay(overlay);
    EXPECT_EQ(c->rootOverlay(), nullptr);
}

TEST_F(PaneDragControllerTest, ReleaseOnAPaneSwapsAndReleaseThroughTheMonitorEndsTheDrag)
{
    c->begin(paneA, ghostOf("A"));
    moveTo({600, 200});
    // The release reaches the controller through its monitor, without a call to end(). The drop
    // commits there, and the true result means the event is passed on to its normal receiver.
    EXPECT_TRUE(platform.send(QEvent::MouseButtonRelease)) << "the release goes on unchanged";
    EXPECT_EQ(drops, (QList<Drop>{{"swap", paneA, shortID(paneB)}}));
    expectIdle("after the drop");
    EXPECT_TRUE(platform.monitors.empty());
    EXPECT_EQ(c->pointer(), QPointF(600, 200)) << "the last pointer stays";

    // The tap's own end after the monitor's: no drag, no second callback.
    c->end();
    EXPECT_EQ(drops.size(), 1);
}

TEST_F(PaneDragControllerTest, ReleaseWithoutTargetOrCallbackJustEnds)
{
    c->begin(paneA, ghostOf("A"));
    moveTo({100, 100});
    c->end();
    EXPECT_TRUE(drops.isEmpty());

    // A missing handler must not keep the drag alive: the target is B as before, yet end() still
    // clears the state and pops the cursor.
    c->setOnSwap(nullptr);
    c->begin(paneA, ghostOf("A"));
    moveTo({600, 200});
    c->end();
    EXPECT_TRUE(drops.isEmpty());
    expectIdle("no swap handler");
}

TEST_F(PaneDragControllerTest, SidebarClearsTheTargetAndAWorkspaceDropOnlyCreatesATab)
{
    QObject* sidebar = platform.view(&window, {0, 500, 200, 400});
    // The row covers y 600 to 640 inside the sidebar's 500 to 900. A pointer at y 520 is thus over
    // the sidebar alone, while y 610 is over both and the row takes precedence.
    QObject* row = platform.view(&window, {0, 600, 200, 40});
    c->registerSidebar(sidebar);
    c->registerWorkspace(row, "/w/one");
    c->begin(paneA, ghostOf("A"));
    moveTo({600, 200});
    // A target is set first so that the move into the sidebar has something to clear. If it
    // stayed, the release could swap panes although the pointer had left the canvas.
    EXPECT_EQ(c->target(), paneB);
    EXPECT_EQ(c->eligibleWorkspaceIDs(), QSet<QString>{"/w/one"});

    moveTo({50, 520});
    EXPECT_EQ(c->phase(), PaneDragPhase::sidebar());
    EXPECT_FALSE(c->target());
    // Armed means the workspace would accept the drop but the pointer is not over it; it turns
    // active once the pointer reaches its row.
    EXPECT_EQ(c->highlight("/w/one"), PaneDropHighlight::armed);

    moveTo({50, 610});
    EXPECT_EQ(c->phase(), PaneDragPhase::workspace("/w/one"));
    EXPECT_EQ(c->highlight("/w/one"), PaneDropHighlight::active);
    EXPECT_FALSE(c->target());
    c->end();
    EXPECT_EQ(drops, (QList<Drop>{{"tab", paneA, "/w/one"}}));

    // Release over the sidebar away from any eligible row runs nothing.
    drops.clear();
    c->begin(paneA, ghostOf("A"));
    moveTo({50, 520});
    c->end();
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(PaneDragControllerTest, HighlightFollowsThePhase)
{
    QObject* sidebar = platform.view(&window, {0, 500, 200, 400});
    c->registerSidebar(sidebar);
    c->registerWorkspace(platform.view(&window, {0, 600, 200, 40}), "/a");
    c->registerWorkspace(platform.view(&window, {0, 700, 200, 40}), "/b");
    c->registerWorkspace(platform.view(&window, {0, 800, 200, 40}), "/no");
    // Refusing /no while its row stays visible separates eligibility from visibility: it gets no
    // highlight in any phase.
    refused << "/no";
    EXPECT_EQ(c->highlight("/a"), std::nullopt) << "idle";
    c->begin(paneA, ghostOf("A"));
    moveTo({600, 200});
    for (const char* id : {"/a", "/b", "/no"})
        EXPECT_EQ(c->highlight(id), std::nullopt) << id << " over the canvas, even when eligible";
    moveTo({50, 610});
    EXPECT_EQ(c->highlight("/a"), PaneDropHighlight::active);
    EXPECT_EQ(c->highlight("/b"), PaneDropHighlight::armed) << "another eligible workspace";
    EXPECT_EQ(c->highlight("/no"), std::nullopt);
    moveTo({50, 520});
    EXPECT_EQ(c->highlight("/a"), PaneDropHighlight::armed);
    EXPECT_EQ(c->highlight("/no"), std::nullopt);
}

TEST_F(PaneDragControllerTest, WorkspaceHitIsSortedAndAsksOnlyVisibleWorkspaces)
{
    QObject* zRow = platform.view(&window, {0, 600, 200, 40});
    QObject* aRow = platform.view(&window, {0, 600, 200, 40});
    QObject* hidden = platform.view(&window, {0, 600, 200, 40}, true);
    QObject* elsewhere = platform.view(&otherWindow, {0, 600, 200, 40});
    QObject* dead = platform.view(&window, {0, 600, 200, 40});
    // Registered as /z before /a with the same rectangle, so a hit by registration order would
    // give /z. The expected /a shows the ids are sorted first.
    c->registerWorkspace(zRow, "/z");
    c->registerWorkspace(aRow, "/a");
    c->registerWorkspace(hidden, "/hidden");
    c->registerWorkspace(elsewhere, "/elsewhere");
    c->registerWorkspace(dead, "/dead");
    // Killed after registering, so the controller still holds the entry and has to skip it when it
    // looks for workspaces.
    platform.kill(dead);

    c->begin(paneA, ghostOf("A"));
    moveTo({50, 610});
    EXPECT_EQ(c->phase(), PaneDragPhase::workspace("/a")) << "both contain the pointer: the first id wins";
    EXPECT_EQ(c->eligibleWorkspaceIDs(), (QSet<QString>{"/a", "/z"}));
    // The list holds each id once after begin and one move, so a single pass over the visible
    // workspaces serves both the eligible set and the hit test.
    EXPECT_EQ(asked, (QStringList{"/a", "/z"})) << "canCreateTab is never asked for invisible workspaces";

    // A refused workspace under the pointer is no hit; the next eligible one is.
    refused << "/a";
    // Moving to the same point again is enough, since eligibility is worked out anew on each move
    // and not kept from the start of the drag.
    moveTo({50, 610});
    EXPECT_EQ(c->phase(), PaneDragPhase::workspace("/z"));

    // Without the predicate nothing is eligible.
    c->setCanCreateTab(nullptr);
    moveTo({50, 610});
    EXPECT_TRUE(c->eligibleWorkspaceIDs().isEmpty());
    // With no eligible workspace under the pointer and no sidebar registered in this test, the
    // phase falls back to canvas.
    EXPECT_EQ(c->phase(), PaneDragPhase::canvas());
}

TEST_F(PaneDragControllerTest, CancelSuppressesUntilTheReleaseWithoutCommitting)
{
    c->begin(paneA, ghostOf("A"));
    moveTo({600, 200});
    // The button is still down after a cancel, so further mouse moves could start the drag again
    // at once. Suppression blocks that until the button is known to be up.
    c->cancel();
    expectIdle("cancelled");
    EXPECT_TRUE(c->suppressedUntilRelease());
    EXPECT_EQ(platform.monitors.size(), 1u) << "the monitor waits for the release";

    c->begin(paneA, ghostOf("A"));
    moveTo({600, 200});
    expectIdle("suppressed: begin and move do nothing");

    // This release belongs to the cancelled drag: it lifts the suppression and removes the monitor
    // but commits nothing, although the drag had a target before the cancel.
    platform.send(QEvent::MouseButtonRelease);
    EXPECT_TRUE(drops.isEmpty());
    EXPECT_FALSE(c->suppressedUntilRelease());
    EXPECT_TRUE(platform.monitors.empty());
    c->begin(paneA, ghostOf("A"));
    EXPECT_TRUE(c->isDragging());
}

// The release of a cancelled drag may come up outside every window of the application. The
// next press proves the button went up, so it ends the suppression and the drag after it works.
TEST_F(PaneDragControllerTest, APressEndsASuppressionWhoseReleaseNeverCame)
{
    c->begin(paneA, ghostOf("A"));
    c->cancel();
    EXPECT_TRUE(c->suppressedUntilRelease());

    EXPECT_TRUE(platform.send(QEvent::MouseButtonPress));
    EXPECT_FALSE(c->suppressedUntilRelease());
    EXPECT_TRUE(platform.monitors.empty());
    expectIdle("after the press");

    c->begin(paneB, ghostOf("B"));
    moveTo({100, 100});
    EXPECT_EQ(c->target(), paneA);
    platform.send(QEvent::MouseButtonRelease);
    EXPECT_EQ(drops, (QList<Drop>{{"swap", paneB, shortID(paneA)}}));
    expectIdle("after the drop");
    // One push for the cancelled drag and one for the drag after it; expectIdle has already
    // checked that both were popped.
    EXPECT_EQ(platform.pushes, 2);
}

TEST_F(PaneDragControllerTest, APressDuringADragLeavesTheDragAlone)
{
    c->begin(paneA, ghostOf("A"));
    // A press lifts a suppression and does nothing else. During a live drag there is none, so
    // source and monitor stay in place.
    platform.send(QEvent::MouseButtonPress);
    EXPECT_TRUE(c->isDragging());
    EXPECT_EQ(platform.monitors.size(), 1u);
}

TEST_F(PaneDragControllerTest, CancelOrEndWithoutDragOnlyClear)
{
    c->cancel();
    expectIdle("cancel without a drag");
    // Had this cancel started a suppression, the next begin would be ignored until some release or
    // press came by.
    EXPECT_FALSE(c->suppressedUntilRelease());
    c->end();
    expectIdle("end without a drag");
    EXPECT_TRUE(drops.isEmpty());

    c->begin(paneA, ghostOf("A"));
    // Unlike cancel, abandon takes the monitor away at once instead of keeping it for the release.
    c->abandon();
    expectIdle("abandoned");
    EXPECT_TRUE(platform.monitors.empty());
}

TEST_F(PaneDragControllerTest, DestroyingTheControllerPopsItsCursorAndRemovesItsMonitor)
{
    c->begin(paneA, ghostOf("A"));
    // Destroys the controller in mid-drag, with no end or cancel before it, so the destructor
    // alone has to pop the cursor and remove the monitor.
    c.reset();
    EXPECT_EQ(platform.pushes, platform.pops);
    EXPECT_TRUE(platform.monitors.empty());
}

TEST_F(PaneDragControllerTest, RegistriesKeepOneRegionPerViewAndDropEmptyKeys)
{
    QObject* header = platform.view(&window, {0, 0, 400, 34});
    c->registerHeader(header, paneA);
    c->registerHeader(header, paneA);
    EXPECT_EQ(c->headerRegionCount(paneA), 1);
    c->unregisterHeader(header, paneA);
    // Checks the key itself and not just a zero count: the last region to leave takes its entry
    // with it, so the registry does not grow with panes that are gone.
    EXPECT_FALSE(c->hasHeaderKey(paneA));

    QObject* button = platform.view(&window, {300, 5, 20, 20});
    c->registerExclusion(button, paneA);
    c->registerExclusion(button, paneA);
    EXPECT_EQ(c->exclusionCount(paneA), 1);
    c->unregisterExclusion(button, paneA);
    EXPECT_FALSE(c->hasExclusionKey(paneA));

    QObject* row = platform.view(&window, {});
    QObject* row2 = platform.view(&window, {});
    c->registerWorkspace(row, "/w");
    c->registerWorkspace(row2, "/w");
    c->registerWorkspace(row, "/w");
    EXPECT_EQ(c->workspaceRegionCount("/w"), 2);
    // Registering prunes the dead views of the key.
    platform.kill(row);
    QObject* row3 = platform.view(&window, {});
    c->registerWorkspace(row3, "/w");
    // row2 and row3 remain. Without pruning the dead row the count would be 3.
    EXPECT_EQ(c->workspaceRegionCount("/w"), 2);
    c->unregisterWorkspace(row2, "/w");
    c->unregisterWorkspace(row3, "/w");
    EXPECT_FALSE(c->hasWorkspaceKey("/w"));

    QObject* sidebar = platform.view(&window, {});
    c->registerSidebar(sidebar);
    c->registerSidebar(sidebar);
    EXPECT_EQ(c->sidebarRegionCount(), 1);
    c->unregisterSidebar(sidebar);
    EXPECT_EQ(c->sidebarRegionCount(), 0);
    c->registerSidebar(nullptr);
    EXPECT_EQ(c->sidebarRegionCount(), 0);
}

TEST_F(PaneDragControllerTest, HeaderPaneFindsOnlyUsableHeadersInTheEventsWindow)
{
    // Each case puts one header in place and presses once. A header is usable when it is visible,
    // in the event's window and more than 1 pt wide and tall after its rectangle is rounded
    // outwards to whole points.
    struct Case {
        QRectF rect;
        bool hidden;
        bool otherWindow;
        QPointF press;
        bool found;
        const char* what;
    } cases[] = {
        {{0, 0, 400, 34}, false, false, {10, 10}, true, "a plain header"},
        {{0, 0, 400, 34}, true, false, {10, 10}, false, "hidden"},
        {{0, 0, 400, 34}, false, true, {10, 10}, false, "in another window"},
        {{10, 10, 1, 30}, false, false, {10.5, 20}, false, "1 pt wide"},
        {{10, 10, 30, 1}, false, false, {20, 10.5}, false, "1 pt tall"},
        {{10.5, 10, 1, 30}, false, false, {11.5, 20}, true, "1 pt wide but straddling: 2 pt integral"},
        {{0.4, 0.4, 399.2, 33.2}, false, false, {0, 0}, true, "fractions round outwards"},
        {{0, 0, 400, 34}, false, false, {400, 10}, false, "the far edge is outside"},
    };
    for (const Case& k : cases) {
        // A fresh controller for each case, so a header from an earlier case cannot answer for
        // this one.
        auto controller = platform.controller();
        controller->setLayout(twoPanes());
        QObject* header = platform.view(k.otherWindow ? &otherWindow : &window, k.rect, k.hidden);
        controller->registerHeader(header, paneA);
        EXPECT_EQ(controller->headerPane(at(k.press)).has_value(), k.found) << k.what;
        platform.kill(header);
    }

    // Only the first usable header of a pane counts, in registration order.
    QObject* hiddenFirst = platform.view(&window, {0, 0, 400, 34}, true);
    QObject* usable = platform.view(&window, {0, 100, 400, 34});
    QObject* later = platform.view(&window, {0, 0, 400, 34});
    c->registerHeader(hiddenFirst, paneB);
    c->registerHeader(usable, paneB);
    c->registerHeader(later, paneB);
    // The hidden header is skipped and the next one, at y 100 to 134, becomes the header of B. The
    // third covers (10, 10) but is not consulted while an earlier one is usable.
    EXPECT_EQ(c->headerPane(at({10, 110})), paneB);
    EXPECT_EQ(c->headerPane(at({10, 10})), std::nullopt) << "the later header never counts";

    // Dead views are pruned; a layout without the pane never names it.
    platform.kill(usable);
    // With that header dead, the third one takes its place. It covers y 0 to 34, so a press at y
    // 110 finds nothing.
    EXPECT_EQ(c->headerPane(at({10, 110})), std::nullopt);
    EXPECT_EQ(c->headerRegionCount(paneB), 2);
    c->registerHeader(platform.view(&window, {0, 0, 50, 50}), paneC);
    // The same point gave nothing before; it now hits the header that moved up. paneC's view
    // covers the point too but is ignored, as the layout lacks that pane.
    EXPECT_EQ(c->headerPane(at({10, 10})), paneB);
    c->setLayout(std::nullopt);
    EXPECT_EQ(c->headerPane(at({10, 10})), std::nullopt);
}

TEST_F(PaneDragControllerTest, HeaderPaneTakesLayoutOrderWhenHeadersOverlap)
{
    // B is registered first on purpose: the answer A can then come from the layout order and not
    // from the order of registration.
    c->registerHeader(platform.view(&window, {0, 0, 400, 34}), paneB);
    c->registerHeader(platform.view(&window, {0, 0, 400, 34}), paneA);
    EXPECT_EQ(c->headerPane(at({10, 10})), paneA);
}

TEST_F(PaneDragControllerTest, ExclusionsCountHiddenViewsButOnlyInTheEventsWindow)
{
    QObject* hiddenButton = platform.view(&window, {300, 5, 20, 20}, true);
    QObject* elsewhere = platform.view(&otherWindow, {100, 5, 20, 20});
    c->registerExclusion(hiddenButton, paneA);
    c->registerExclusion(elsewhere, paneA);
    // A hidden button still blocks its area, unlike a hidden header, which is skipped. The view in
    // the other window does not count for an event in this one.
    EXPECT_TRUE(c->isExcluded(paneA, at({310, 10})));
    EXPECT_FALSE(c->isExcluded(paneA, at({110, 10})));
    EXPECT_FALSE(c->isExcluded(paneB, at({310, 10})));
    // Not made integral: a fraction outside the exact rect is outside.
    QObject* thin = platform.view(&window, {200.5, 5, 10, 10});
    c->registerExclusion(thin, paneB);
    EXPECT_FALSE(c->isExcluded(paneB, at({200.2, 8})));
    EXPECT_TRUE(c->isExcluded(paneB, at({200.6, 8})));
    platform.kill(hiddenButton);
    EXPECT_FALSE(c->isExcluded(paneA, at({310, 10})));
}

// Random presses, moves, releases, cancels, stray presses and region changes: after every
// step a source is set exactly when the phase is not idle, the ghost with it, a target only
// on the canvas and never the source, at most one cursor pushed, and no monitor left after an
// end or an abandon.
TEST_F(PaneDragControllerTest, RandomSequencesKeepTheInvariants)
{
    const PaneLayout three = PaneLayout::layout(
        PaneNode::split(uuid(90), V, {leafOf(1), leafOf(2), leafOf(3)}, {0.3, 0.3, 0.4}), {0, 0, 900, 400});
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        // Seeded with the loop number, so the seed and step printed on a failure lead back to the
        // same sequence.
        std::mt19937_64 random(seed);
        // Gives 0 to n - 1. n must not be 0, which is why the kill step below first checks that a
        // view is left.
        auto pick = [&](int n) { return int(random() % uint64_t(n)); };
        c = platform.controller();
        // The answer depends on the source as well as the workspace, so a stale eligible set from
        // another pane's drag could be noticed.
        c->setCanCreateTab([](const QUuid& s, const QString& w) { return !(s == paneC && w == "/b"); });
        QList<QObject*> views;
        const QList<QUuid> panes{paneA, paneB, paneC};
        for (int step = 0; step < 200; ++step) {
            // Covers x -50 to 949 and y -50 to 849, so points fall inside the 900 x 400 layout,
            // beyond its edges and over the random views.
            const QPointF p(pick(1000) - 50, pick(900) - 50);
            const int op = pick(12);
            switch (op) {
            case 0:
            case 1:
                c->begin(panes[pick(3)], ghostOf("g"));
                break;
            case 2:
            case 3:
            case 4:
                // About one move in eight comes from the other window, where views of the main
                // window must not be hit.
                c->move(at(p, pick(8) ? &window : &otherWindow), p);
                break;
            case 5:
                platform.send(QEvent::MouseButtonRelease);
                break;
            case 6:
                c->cancel();
                break;
            case 7:
                platform.send(QEvent::MouseButtonPress);
                break;
            case 8: {
                // Width and height may come out as 0 and one view in five is hidden, so regions
                // that cannot be hit are mixed in with the usable ones.
                QObject* v = platform.view(pick(4) ? &window : &otherWindow,
                                           {double(pick(900)), double(pick(800)), double(pick(300)), double(pick(300))},
                                           pick(5) == 0);
                views << v;
                switch (pick(3)) {
                case 0: c->registerWorkspace(v, pick(2) ? "/a" : "/b"); break;
                case 1: c->registerSidebar(v); break;
                default: c->registerHeader(v, panes[pick(3)]); break;
                }
                break;
            }
            case 9:
                if (!views.isEmpty())
                    platform.kill(views.takeAt(pick(int(views.size()))));
                break;
            case 10:
                // Three times in four the full layout, otherwise one pane or none with equal odds.
                // The change can come in mid-drag, and the drag state must still hold together.
                c->setLayout(pick(4) ? std::optional(three) : pick(2) ? std::optional(onePane()) : std::nullopt);
                break;
            default:
                if (pick(6) == 0)
                    c->abandon();
                else
                    c->end();
                break;
            }
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            ASSERT_EQ(c->isDragging(), c->phase() != PaneDragPhase::idle()) << where;
            ASSERT_EQ(c->ghost().has_value(), c->isDragging()) << where;
            if (c->target()) {
                ASSERT_EQ(c->phase(), PaneDragPhase::canvas()) << where;
                ASSERT_NE(c->target(), c->source()) << where;
            }
            if (!c->isDragging())
                ASSERT_TRUE(c->eligibleWorkspaceIDs().isEmpty()) << where;
            if (c->phase().kind() == PaneDragPhase::Kind::workspace)
                ASSERT_TRUE(c->eligibleWorkspaceIDs().contains(c->phase().workspaceID())) << where;
            ASSERT_EQ(platform.pushes - platform.pops, c->isDragging() ? 1 : 0) << where;
            ASSERT_EQ(c->cursorPushed(), c->isDragging()) << where;
            ASSERT_LE(platform.monitors.size(), 1u) << where;
            const bool ended = op == 5 || op == 11;
            // A suppression is exempt because a cancelled drag keeps its monitor until the
            // release; the check after this one demands exactly that.
            if (ended && !c->isDragging() && !c->suppressedUntilRelease())
                ASSERT_TRUE(platform.monitors.empty()) << where << ": a monitor left after an end";
            if (c->suppressedUntilRelease())
                ASSERT_EQ(platform.monitors.size(), 1u) << where;
        }
        // The sequence may stop in mid-drag or while suppressed, so this also tests the destructor
        // from arbitrary states. The platform is shared by all seeds, and an imbalance left here
        // would spoil the counts of the next one.
        c.reset();
        ASSERT_EQ(platform.pushes, platform.pops);
        ASSERT_TRUE(platform.monitors.empty());
        for (QObject* v : views)
            platform.kill(v);
    }
}

} // namespace
