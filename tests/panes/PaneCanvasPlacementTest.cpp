#include "panes/PaneCanvasEvaluation.h"

#include "PaneTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace test;

const QString kWorkspace = QStringLiteral("/w");
const PaneRect kBounds{0, 0, 808, 400};

// Two panes side by side: 1 on the left (400 wide), 2 on the right, 8 points apart.
PaneTab twoPaneTab(qint64 focus = 1)
{
    return PaneTab(uuid(900), kWorkspace, PaneNode::split(uuid(700), V, {leafOf(1), leafOf(2)}, {0.5, 0.5}),
                   uuid(focus), std::nullopt);
}

TEST(PaneCanvasPlacement, ActiveTabPanesAreLaidOutFocusedAndRecorded)
{
    LayoutBox box;
    PaneCanvasEvaluation canvas(box, twoPaneTab(2), kBounds, true, std::nullopt);
    const PanePlacement left = canvas.placement(uuid(1));
    const PanePlacement right = canvas.placement(uuid(2));
    EXPECT_EQ(left, (PanePlacement{true, false, false, PaneRect{0, 0, 400, 400}}));
    EXPECT_EQ(right, (PanePlacement{true, true, false, PaneRect{408, 0, 400, 400}}));
    EXPECT_EQ(box.paneFrames.value(uuid(2)), right.frame);
    EXPECT_TRUE(canvas.showsDividers());
    EXPECT_TRUE(canvas.dragLayout().has_value());

    // The same tree and bounds again: the memo answers.
    PaneCanvasEvaluation again(box, twoPaneTab(1), kBounds, true, std::nullopt);
    EXPECT_EQ(box.resolveCount(), 1);
    EXPECT_TRUE(again.placement(uuid(1)).isFocused);
}

TEST(PaneCanvasPlacement, NoActiveTabShowsNothing)
{
    LayoutBox box;
    PaneCanvasEvaluation canvas(box, std::nullopt, kBounds, true, std::nullopt);
    const PanePlacement p = canvas.placement(uuid(1));
    EXPECT_FALSE(p.isVisible);
    EXPECT_FALSE(p.isFocused);
    EXPECT_EQ(p.frame, kBounds) << "a pane never laid out gets the whole canvas";
    EXPECT_FALSE(canvas.showsDividers());
    EXPECT_FALSE(canvas.dragLayout());
    EXPECT_EQ(box.resolveCount(), 0);
}

TEST(PaneCanvasPlacement, HiddenWorkspaceStillRecordsFrames)
{
    LayoutBox box;
    PaneCanvasEvaluation canvas(box, twoPaneTab(1), kBounds, false, std::nullopt);
    const PanePlacement p = canvas.placement(uuid(2));
    EXPECT_FALSE(p.isVisible);
    EXPECT_FALSE(canvas.placement(uuid(1)).isFocused);
    EXPECT_EQ(p.frame, (PaneRect{408, 0, 400, 400}));
    EXPECT_EQ(box.paneFrames.value(uuid(2)), p.frame);
    EXPECT_TRUE(canvas.showsDividers());
    EXPECT_FALSE(canvas.dragLayout()) << "the drag controller gets no layout while hidden";
}

TEST(PaneCanvasPlacement, FullscreenPaneCoversTheCanvasAlone)
{
    LayoutBox box;
    PaneCanvasEvaluation canvas(box, twoPaneTab(1), kBounds, true, uuid(2));
    const PanePlacement full = canvas.placement(uuid(2));
    EXPECT_EQ(full, (PanePlacement{true, false, true, kBounds}));
    EXPECT_EQ(box.paneFrames.value(uuid(2)), (PaneRect{408, 0, 400, 400})) << "the laid-out frame is still recorded";
    const PanePlacement other = canvas.placement(uuid(1));
    EXPECT_FALSE(other.isVisible);
    EXPECT_FALSE(other.isFocused);
    EXPECT_EQ(other.frame, (PaneRect{0, 0, 400, 400}));
    EXPECT_FALSE(canvas.showsDividers());
    EXPECT_FALSE(canvas.dragLayout());
}

TEST(PaneCanvasPlacement, FullscreenIdOutsideTheTabHidesEveryPane)
{
    LayoutBox box;
    PaneCanvasEvaluation canvas(box, twoPaneTab(1), kBounds, true, uuid(77));
    EXPECT_FALSE(canvas.placement(uuid(1)).isVisible);
    EXPECT_FALSE(canvas.placement(uuid(2)).isVisible);
    EXPECT_FALSE(canvas.showsDividers());
    const PanePlacement ghost = canvas.placement(uuid(77));
    EXPECT_FALSE(ghost.isVisible) << "a fullscreen pane of another tab stays hidden";
    EXPECT_TRUE(ghost.isFullscreen);
}

TEST(PaneCanvasPlacement, PaneOfAnotherTabKeepsItsLastFrame)
{
    LayoutBox box;
    PaneCanvasEvaluation(box, twoPaneTab(1), kBounds, true, std::nullopt).placement(uuid(2));
    // Pane 2 moved to another tab; the active tab now holds pane 1 alone.
    const PaneTab alone(uuid(901), kWorkspace, leafOf(1), uuid(1), std::nullopt);
    PaneCanvasEvaluation later(box, alone, kBounds, true, std::nullopt);
    const PanePlacement moved = later.placement(uuid(2));
    EXPECT_FALSE(moved.isVisible);
    EXPECT_EQ(moved.frame, (PaneRect{408, 0, 400, 400}));
    EXPECT_EQ(later.placement(uuid(1)).frame, kBounds);
    EXPECT_EQ(later.placement(uuid(3)).frame, kBounds) << "never laid out";
}

// A split of three, 1 | 2 | 3 across 816 points: each 266.67 wide with 8-point gaps.
TEST(PaneCanvasDividers, MoveOnlyTheNeighboursAndPublishOnlyChanges)
{
    const PaneNode root = PaneNode::split(uuid(700), V, {leafOf(1), leafOf(2), leafOf(3)}, {1.0 / 3, 1.0 / 3, 1.0 / 3});
    TabLedger ledger({PaneTab(uuid(900), kWorkspace, root, uuid(1), std::nullopt)}, {{kWorkspace, uuid(900)}});
    const PaneLayout layout = PaneLayout::layout(root, PaneRect{0, 0, 816, 400});
    ASSERT_EQ(layout.dividers().size(), 2);
    const PaneLayout::Divider second = layout.dividers()[1];

    EXPECT_EQ(PaneCanvasEvaluation::splitChildCount(uuid(700), root), 3);
    EXPECT_EQ(PaneCanvasEvaluation::splitChildCount(uuid(1), root), std::nullopt);

    // Drag the second divider 100 points left: 1 keeps its share.
    const auto moved = PaneCanvasEvaluation::draggedRoot(ledger, uuid(900), second, QPointF(second.frame.midX() - 100, 50));
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ(moved->sizes()[0], 1.0 / 3);
    EXPECT_LT(moved->sizes()[1], 1.0 / 3);
    EXPECT_NEAR(moved->sizes()[1] + moved->sizes()[2], 2.0 / 3, 1e-12);
    ledger.setRoot(uuid(900), *moved);

    // Far past the neighbour: the 140-point clamp holds it.
    const auto clamped = PaneCanvasEvaluation::draggedRoot(ledger, uuid(900), second, QPointF(0, 50));
    ASSERT_TRUE(clamped);
    ledger.setRoot(uuid(900), *clamped);
    const PaneLayout after = PaneLayout::layout(ledger.tabs()[0].root(), PaneRect{0, 0, 816, 400});
    EXPECT_NEAR(after.frame(uuid(2))->width, 140, 0.5);
    EXPECT_DOUBLE_EQ(ledger.tabs()[0].root().sizes()[0], 1.0 / 3);

    // Pressing further against the clamp changes nothing, so nothing is written.
    EXPECT_FALSE(PaneCanvasEvaluation::draggedRoot(ledger, uuid(900), second, QPointF(-50, 50)));
    // A tab or split that is gone.
    EXPECT_FALSE(PaneCanvasEvaluation::draggedRoot(ledger, uuid(999), second, QPointF(300, 50)));
    PaneLayout::Divider stale = second;
    stale.splitID = uuid(701);
    EXPECT_FALSE(PaneCanvasEvaluation::draggedRoot(ledger, uuid(900), stale, QPointF(300, 50)));
}

} // namespace
} // namespace qv
