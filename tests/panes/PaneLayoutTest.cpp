#include "PaneTestSupport.h"

#include "panes/LayoutBox.h"
#include "panes/PaneLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;
using namespace qv::test;

namespace {

const PaneRect screen{0, 0, 1000, 600};

PaneNode split(qint64 id, SplitAxis axis, QList<PaneNode> kids, QList<double> sizes = {})
{
    if (sizes.isEmpty())
        sizes = equalSizes(kids.size());
    return PaneNode::split(uuid(id), axis, std::move(kids), std::move(sizes));
}

QList<PaneRect> frames(const PaneLayout& layout)
{
    QList<PaneRect> out;
    for (const auto& leaf : layout.leaves())
        out << leaf.frame;
    return out;
}

QList<PaneRect> dividerFrames(const PaneLayout& layout)
{
    QList<PaneRect> out;
    for (const auto& divider : layout.dividers())
        out << divider.frame;
    return out;
}

} // namespace

TEST(PaneLayout, FramesFillTheRectangle)
{
    const struct {
        const char* name;
        PaneNode tree;
        PaneRect rect;
        QList<PaneRect> leaves;
        QList<PaneRect> dividers;
    } cases[] = {
        {"a leaf takes everything", leafOf(1), screen, {screen}, {}},
        {"halves", split(9, V, {leafOf(1), leafOf(2)}), screen,
         {{0, 0, 496, 600}, {504, 0, 496, 600}}, {{496, 0, 8, 600}}},
        {"thirds", split(9, V, {leafOf(1), leafOf(2), leafOf(3)}), screen,
         {{0, 0, 328, 600}, {336, 0, 328, 600}, {672, 0, 328, 600}}, {{328, 0, 8, 600}, {664, 0, 8, 600}}},
        {"a half point rounds away from zero", split(9, V, {leafOf(1), leafOf(2)}), {0, 0, 1009, 600},
         {{0, 0, 501, 600}, {509, 0, 500, 600}}, {{501, 0, 8, 600}}},
        {"a stack from the top down, offset origin", split(9, H, {leafOf(1), leafOf(2)}, {0.25, 0.75}), {10, 20, 100, 408},
         {{10, 20, 100, 100}, {10, 128, 100, 300}}, {{10, 120, 100, 8}}},
        {"narrower than its gaps: nothing negative", split(9, V, {leafOf(1), leafOf(2), leafOf(3)}), {0, 0, 10, 50},
         {{0, 0, 0, 50}, {8, 0, 0, 50}, {16, 0, 0, 50}}, {{0, 0, 8, 50}, {8, 0, 8, 50}}},
        {"a rectangle that is not a number lays out as empty", split(9, V, {leafOf(1), leafOf(2)}),
         {notANumber, 5, inf, 10}, {{0, 5, 0, 0}, {8, 5, 0, 0}}, {{0, 5, 8, 0}}},
        {"a negative width lays out as empty", leafOf(1), {3, 4, -100, 50}, {{3, 4, 0, 0}}, {}},
        {"sizes that are not fractions give no negative extent",
         split(9, V, {leafOf(1), leafOf(2), leafOf(3)}, {notANumber, -3, inf}), {0, 0, 116, 10},
         {{0, 0, 0, 10}, {8, 0, 0, 10}, {16, 0, 100, 10}}, {{0, 0, 8, 10}, {8, 0, 8, 10}}},
    };
    for (const auto& c : cases) {
        const PaneLayout layout = PaneLayout::layout(c.tree, c.rect);
        EXPECT_EQ(frames(layout), c.leaves) << c.name;
        EXPECT_EQ(dividerFrames(layout), c.dividers) << c.name;
    }
}

TEST(PaneLayout, DividersComeAfterTheirChildAndNameTheirSplit)
{
    const PaneNode tree = split(9, V, {split(10, H, {leafOf(1), leafOf(2)}), leafOf(3)});
    const PaneLayout layout = PaneLayout::layout(tree, screen);
    ASSERT_EQ(layout.dividers().size(), 2);
    EXPECT_EQ(layout.dividers()[0].splitID, uuid(10)) << "the inner divider is appended first";
    EXPECT_EQ(layout.dividers()[0].axis, H);
    EXPECT_EQ(layout.dividers()[0].splitFrame, (PaneRect{0, 0, 496, 600}));
    EXPECT_EQ(layout.dividers()[1].splitID, uuid(9));
    EXPECT_EQ(layout.dividers()[1].index, 0);
    EXPECT_EQ(layout.dividers()[1].splitFrame, screen);
    EXPECT_EQ(layout.dividers()[1].identity(), "00000000-0000-0000-0000-000000000009-0");
    const PaneLayout::Divider named{QUuid(QStringLiteral("{a1b2c3d4-0000-4000-8000-00000000abcd}")), V, 3, {}, {}};
    EXPECT_EQ(named.identity(), "A1B2C3D4-0000-4000-8000-00000000ABCD-3");
    EXPECT_EQ(tree.sessionIDs(), (QList<QUuid>{layout.leaves()[0].sessionID, layout.leaves()[1].sessionID,
                                               layout.leaves()[2].sessionID}));
}

TEST(PaneLayout, HitTestsCountMinimumEdgesInAndUseTheTolerance)
{
    const PaneLayout halves = PaneLayout::layout(split(9, V, {leafOf(1), leafOf(2)}), screen);
    const struct {
        const char* name;
        QPointF point;
        double tolerance;
        std::optional<qint64> session;
    } cases[] = {
        {"inside", {100, 100}, 0, 1},
        {"on a pane's left edge", {504, 0}, 0, 2},
        {"on the left pane's right edge: not in it, but at distance 0", {496, 10}, 0, 1},
        {"on the bottom edge", {100, 600}, 0, 1},
        {"mid-gap, equally near: the earlier pane", {500, 10}, 8, 1},
        {"in the gap, nearer the right pane", {502, 10}, 4, 2},
        {"in the gap beyond the tolerance", {500, 10}, 3, std::nullopt},
        {"outside, diagonal distance 5", {1003, 604}, 5, 2},
        {"outside, just beyond", {1003, 604}, 4.9, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hit = halves.hitTest(c.point, c.tolerance);
        ASSERT_EQ(hit.has_value(), c.session.has_value()) << c.name;
        if (hit) {
            EXPECT_EQ(hit->sessionID, uuid(*c.session)) << c.name;
        }
    }
    EXPECT_FALSE(PaneLayout().hitTest({0, 0}, 100));
}

TEST(PaneLayout, NeighboursPreferOverlapThenGapThenCentre)
{
    // 1 | 2 over 3
    const PaneLayout right = PaneLayout::layout(split(9, V, {leafOf(1), split(10, H, {leafOf(2), leafOf(3)})}), screen);
    // 1 over 4 | 2 over 3
    const PaneLayout grid = PaneLayout::layout(
        split(9, V, {split(11, H, {leafOf(1), leafOf(4)}), split(10, H, {leafOf(2), leafOf(3)})}), screen);
    const struct {
        const char* name;
        const PaneLayout& layout;
        qint64 from;
        PaneDirection direction;
        std::optional<qint64> to;
    } cases[] = {
        {"nothing left of the left-most pane", right, 1, PaneDirection::left, std::nullopt},
        {"right from a full-height pane: the upper of two", right, 1, PaneDirection::right, 2},
        {"left from either half", right, 3, PaneDirection::left, 1},
        {"down within a stack", right, 2, PaneDirection::down, 3},
        {"up within a stack", right, 3, PaneDirection::up, 2},
        {"right from the lower half: only the lower pane overlaps", grid, 4, PaneDirection::right, 3},
        {"an unknown session", right, 7, PaneDirection::right, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto next = c.layout.neighbor(uuid(c.from), c.direction);
        ASSERT_EQ(next.has_value(), c.to.has_value()) << c.name;
        if (next) {
            EXPECT_EQ(*next, uuid(*c.to)) << c.name;
        }
    }

    // Among overlapping candidates with equal gaps, the nearer sum of centre coordinates
    // wins: from 2, pane 4 (sums 906 and 956.5) beats pane 5 (1295).
    const PaneLayout rows = PaneLayout::layout(split(9, H, {split(10, V, {leafOf(1), leafOf(2)}),
                                                           split(11, V, {leafOf(3), leafOf(4), leafOf(5)})}),
                                              {0, 0, 1008, 600});
    EXPECT_EQ(rows.neighbor(uuid(1), PaneDirection::down), uuid(3));
    EXPECT_EQ(rows.neighbor(uuid(2), PaneDirection::down), uuid(4));
}

TEST(PaneLayout, DragFractionsMatchTheLayout)
{
    const PaneLayout thirds = PaneLayout::layout(split(9, V, {leafOf(1), leafOf(2), leafOf(3)}), screen);
    const auto drag = thirds.dividers()[0].dragFraction(3, {500, 77});
    EXPECT_DOUBLE_EQ(drag.fraction, 496.0 / 984);
    EXPECT_DOUBLE_EQ(drag.minimum, 140.0 / 984);
    const auto second = thirds.dividers()[1].dragFraction(3, {500, 77});
    EXPECT_DOUBLE_EQ(second.fraction, (500.0 - 8 - 4) / 984);

    // Letting go where the divider is leaves the sizes where they were.
    const PaneNode tree = split(9, H, {leafOf(1), leafOf(2)}, {0.3, 0.7});
    const PaneLayout stacked = PaneLayout::layout(tree, {0, 0, 400, 1008});
    const auto& bar = stacked.dividers()[0];
    const auto still = bar.dragFraction(2, {0, bar.frame.y + 4});
    EXPECT_DOUBLE_EQ(still.fraction, 0.3);

    // A pair only 200 points long cannot honour 140 points each: the minimum is a half
    // and the divider stays put.
    const PaneNode small = split(9, V, {leafOf(1), leafOf(2)});
    const PaneLayout narrow = PaneLayout::layout(small, {0, 0, 200, 100});
    const auto pinned = narrow.dividers()[0].dragFraction(2, {150, 50});
    EXPECT_DOUBLE_EQ(pinned.minimum, 0.5);
    EXPECT_EQ(small.movingDivider(uuid(9), 0, pinned.fraction, pinned.minimum), small);

    // A split with no room at all still gives finite numbers.
    const PaneLayout::Divider flat{uuid(9), V, 0, {}, {0, 0, 0, 0}};
    const auto degenerate = flat.dragFraction(2, {3, 0});
    EXPECT_TRUE(std::isfinite(degenerate.fraction));
    EXPECT_DOUBLE_EQ(degenerate.minimum, 0.5);
}

TEST(PaneLayout, LeavesAndDividersHashNegativeZeroAsZero)
{
    const PaneLayout::Leaf a{uuid(1), {0.0, 0.0, 10, 10}};
    const PaneLayout::Leaf b{uuid(1), {-0.0, -0.0, 10, 10}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a, 3), qHash(b, 3));
    EXPECT_EQ(qHash(PaneRect{10, 10, -5, 5}), qHash(PaneRect{5, 10, 5, 5})) << "hashed standardized";
}

TEST(LayoutBox, ResolvesOnlyWhenTreeOrBoundsChange)
{
    LayoutBox box;
    const auto build = [] { return split(9, V, {leafOf(1), leafOf(2)}); };
    const PaneLayout first = box.resolve(build(), screen);
    EXPECT_EQ(box.resolve(build(), screen), first) << "an equal tree built anew";
    EXPECT_EQ(box.resolveCount(), 1);
    box.resolve(build(), {0, 0, 1000, 601});
    EXPECT_EQ(box.resolveCount(), 2);
    box.resolve(build().movingDivider(uuid(9), 0, 0.3, 0.1), {0, 0, 1000, 601});
    EXPECT_EQ(box.resolveCount(), 3);
    box.resolve(build().movingDivider(uuid(9), 0, 0.3, 0.1), {0, 0, 1000, 601});
    EXPECT_EQ(box.resolveCount(), 3);
}
