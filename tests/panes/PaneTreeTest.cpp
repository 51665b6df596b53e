/*
 * Checks the pane tree as a value: each operation returns a new tree, or no tree where the
 * operation cannot be done, and the tests compare the result with an expected string or list of
 * sizes. Trees are built by hand from leafOf(), row() and stack(), and CountingUuids makes the ids
 * of new nodes predictable. Most tests run a table of named cases through one operation. They
 * cover inserting, removing, divider moves, grids, equality with hashing, and the limits on depth
 * and width.
 */
#include "PaneTestSupport.h"

#include "panes/PaneNode.h"
#include "panes/PaneTab.h"

#include <QJsonValue>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;
using namespace qv::test;

namespace {


// Empty sizes mean equal shares. Other sizes reach split() as given, even with the wrong count or
// sum, and some cases below depend on that.
PaneNode row(qint64 id, QList<PaneNode> kids, QList<double> sizes = {})
{
    if (sizes.isEmpty())
        sizes = equalSizes(kids.size());
    return PaneNode::split(uuid(id), V, std::move(kids), std::move(sizes));
}

PaneNode stack(qint64 id, QList<PaneNode> kids, QList<double> sizes = {})
{
    if (sizes.isEmpty())
        sizes = equalSizes(kids.size());
    return PaneNode::split(uuid(id), H, std::move(kids), std::move(sizes));
}

// A chain of `depth` splits of alternating axes around leaf 1, the innermost vertical.
PaneNode chain(int depth)
{
    PaneNode node = leafOf(1);
    for (int level = 0; level < depth; ++level) {
        const SplitAxis axis = level % 2 ? H : V;
        // restoredSplit() answers no tree past the limits, so the dereference needs depth to be at
        // most maxDepth. chain(2) is H#901[V#900[1,100],101]: each level wraps the tree so far as
        // the first child, which leaves leaf 1 at the bottom.
        node = *PaneNode::restoredSplit(uuid(900 + level), axis, {node, leafOf(100 + level)}, {0.5, 0.5});
    }
    return node;
}

} // namespace

TEST(PaneTree, SplittingTheOnlyPaneWrapsItWithTheNewPane)
{
    CountingUuids ids(1000);
    const PaneNode only = leafOf(1);
    // The wrapping split draws its id first, 1000, and the new leaf then gets 1001. The order of
    // the draws is part of what the expected ids check.
    const auto split = only.inserting(uuid(1), H, uuid(2), ids);
    ASSERT_TRUE(split);
    EXPECT_EQ(describe(*split), "H#1000[1,2](0.5,0.5)");
    EXPECT_EQ(split->children()[0].id(), only.id()) << "the old leaf keeps its id";
    EXPECT_EQ(split->children()[1].id(), uuid(1001));
}

TEST(PaneTree, InsertingFollowsTheRowAndStackRules)
{
    // Expected ids follow the order of the draws. Wrapping one pane takes 1000 for the new split,
    // but when a fifth pane overflows a row, one id is drawn before the stack around it, which
    // therefore is 1001. The overflowing row keeps id 9 and its first four panes, and the fifth
    // becomes a bare leaf below it. Where children join a list, that list's sizes go back to equal
    // shares; where a pane is wrapped in place, the outer sizes stay.
    const struct {
        const char* name;
        PaneNode tree;
        qint64 target;
        SplitAxis axis;
        const char* expected;
    } cases[] = {
        {"beside a direct child of the same axis: placed after it, sizes reset",
         row(9, {leafOf(1), leafOf(2), leafOf(3)}, {0.2, 0.3, 0.5}), 2, V, "V#9[1,2,7,3](0.25,0.25,0.25,0.25)"},
        {"a fifth pane in a row of four wraps the row",
         row(9, {leafOf(1), leafOf(2), leafOf(3), leafOf(4)}), 2, V, "H#1001[V#9[1,2,7,3](0.25,0.25,0.25,0.25),4](0.5,0.5)"},
        {"a fifth pane in a row inside a stack adds a row to that stack",
         stack(8, {row(9, {leafOf(1), leafOf(2), leafOf(3), leafOf(4)}), row(10, {leafOf(5), leafOf(6)})}, {0.3, 0.7}), 2,
         V, "H#8[V#9[1,2,7,3](0.25,0.25,0.25,0.25),4,V#10[5,6](0.5,0.5)](0.333333,0.333333,0.333333)"},
        {"a horizontal insert in a row wraps just that pane",
         stack(8, {row(9, {leafOf(1), leafOf(2)}, {0.3, 0.7}), leafOf(3)}, {0.6, 0.4}), 2, H,
         "H#8[V#9[1,H#1000[2,7](0.5,0.5)](0.3,0.7),3](0.6,0.4)"},
        {"a stack absorbs a stack that grew inside it",
         stack(8, {stack(9, {leafOf(1), leafOf(2)}), leafOf(3)}, {0.6, 0.4}), 1, H, "H#8[1,7,2,3](0.25,0.25,0.25,0.25)"},
        {"a row never absorbs a row",
         row(8, {row(9, {leafOf(1), leafOf(2)}), leafOf(3)}, {0.6, 0.4}), 1, V,
         "V#8[V#9[1,7,2](0.333333,0.333333,0.333333),3](0.6,0.4)"},
        {"a pane inside a nested stack is wrapped where it is",
         row(8, {leafOf(1), stack(9, {leafOf(2), leafOf(3)})}, {0.4, 0.6}), 3, V,
         "V#8[1,H#9[2,V#1000[3,7](0.5,0.5)](0.5,0.5)](0.4,0.6)"},
    };
    for (const auto& c : cases) {
        // A fresh counter for each case keeps the expected ids independent of the cases before it.
        CountingUuids ids(1000);
        const auto result = c.tree.inserting(uuid(c.target), c.axis, uuid(7), ids);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(describe(*result), c.expected) << c.name;
        EXPECT_TRUE(c.tree.containsSession(uuid(c.target)) && !c.tree.containsSession(uuid(7)))
            << "the original is untouched: " << c.name;
    }
}

TEST(PaneTree, InsertingAnswersNoTreeWithoutTheTargetOrPastTheLimits)
{
    const PaneNode tree = row(9, {leafOf(1), leafOf(2)});
    EXPECT_FALSE(tree.inserting(uuid(3), V, uuid(7)));
    // An empty split has no leaf to insert beside, so it answers like a tree that lacks the
    // target.
    EXPECT_FALSE(PaneNode::split(uuid(9), V, {}, {}).inserting(uuid(1), V, uuid(7)));

    // At the depth limit a pane can still join its own row, but not nest a new split.
    const PaneNode deepest = chain(PaneNode::maxDepth);
    ASSERT_TRUE(deepest.withinLimits());
    // Leaf 1 sits in the innermost split, which is vertical. A vertical insert adds a sibling
    // there and the depth stays the same, while a horizontal one would wrap the leaf one level
    // deeper.
    EXPECT_TRUE(deepest.inserting(uuid(1), V, uuid(7)));
    EXPECT_FALSE(deepest.inserting(uuid(1), H, uuid(7)));

    QList<PaneNode> full;
    for (int i = 0; i < PaneNode::maxChildren; ++i)
        full << leafOf(i + 1);
    // No sizes are given for maxChildren leaves; restoredSplit() accepts that and fills in equal
    // shares.
    const PaneNode wide = *PaneNode::restoredSplit(uuid(9), H, full, {});
    EXPECT_FALSE(wide.inserting(uuid(5), H, uuid(99))) << "a 33rd child";
    EXPECT_TRUE(wide.inserting(uuid(5), V, uuid(99))) << "wrapping one pane adds no child";
}

TEST(PaneTree, ReflowCutsRowsOfFour)
{
    CountingUuids ids(1000);
    const auto leaves = [](int n) {
        QList<PaneNode> out;
        for (int i = 1; i <= n; ++i)
            out << leafOf(i);
        return out;
    };
    // One pane needs no row, so the leaf comes back bare and id 9 goes unused.
    EXPECT_EQ(describe(PaneNode::reflowRows(uuid(9), leaves(1), ids)), "1");
    EXPECT_EQ(describe(PaneNode::reflowRows(uuid(9), leaves(4), ids)), "V#9[1,2,3,4](0.25,0.25,0.25,0.25)");
    // Nine leaves are cut into 4, 4 and 1. The first row reuses the id passed in, the second draws
    // 1000, the lone ninth stays a leaf, and the stack around them draws 1001 last.
    EXPECT_EQ(describe(PaneNode::reflowRows(uuid(9), leaves(9), ids)),
              "H#1001[V#9[1,2,3,4](0.25,0.25,0.25,0.25),V#1000[5,6,7,8](0.25,0.25,0.25,0.25),9]"
              "(0.333333,0.333333,0.333333)");
}

TEST(PaneTree, RemovingCollapsesAndRenormalises)
{
    // The remaining sizes are divided by their sum: 0.5 and 0.25 become 0.5/0.75 and 0.25/0.75,
    // and in the nested case 0.2 and 0.5 become 0.2/0.7 and 0.5/0.7. With two sizes for three
    // panes the list is first read as thirds, so two panes end up with half each.
    const struct {
        const char* name;
        PaneNode tree;
        qint64 session;
        const char* expected;
    } cases[] = {
        {"one pane of two: the other takes the split's place", row(9, {leafOf(1), stack(10, {leafOf(2), leafOf(3)})}), 1,
         "H#10[2,3](0.5,0.5)"},
        {"a middle pane: the rest renormalised", row(9, {leafOf(1), leafOf(2), leafOf(3)}, {0.5, 0.25, 0.25}), 2,
         "V#9[1,3](0.666667,0.333333)"},
        {"sizes of the wrong count read as equal first", row(9, {leafOf(1), leafOf(2), leafOf(3)}, {0.9, 0.1}), 3,
         "V#9[1,2](0.5,0.5)"},
        {"a nested removal keeps the outer sizes as they were",
         stack(8, {row(9, {leafOf(1), leafOf(2), leafOf(3)}, {0.2, 0.3, 0.5}), leafOf(4)}, {0.6, 0.4}), 2,
         "H#8[V#9[1,3](0.285714,0.714286),4](0.6,0.4)"},
        {"a split losing its only child stays, empty", row(9, {leafOf(1)}, {1.0}), 1, "V#9[]()"},
        {"a session in no leaf leaves the tree as it is", row(9, {leafOf(1), leafOf(2)}, {0.3, 0.7}), 5,
         "V#9[1,2](0.3,0.7)"},
    };
    for (const auto& c : cases) {
        const auto result = c.tree.removing(uuid(c.session));
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(describe(*result), c.expected) << c.name;
    }
    const PaneNode first = row(9, {leafOf(1), leafOf(2)});
    EXPECT_EQ(first.removing(uuid(1))->id(), uuid(502)) << "the remaining child keeps its own id";
    // No tree comes back when the root itself is the removed leaf. A split that loses its last
    // child still returns a tree, so callers have to check for an empty split separately.
    EXPECT_FALSE(leafOf(1).removing(uuid(1))) << "the tree was only that leaf";
    EXPECT_EQ(*leafOf(1).removing(uuid(2)), leafOf(1));
}

TEST(PaneTree, NormalizedSizesAlwaysSumToOne)
{
    // Negative, infinite and NaN entries count as zero, and a list with nothing positive left
    // falls back to equal shares. The pair of 1e308 has a sum that overflows a double, yet must
    // still give halves. An empty list stays empty.
    const struct {
        QList<double> in;
        QList<double> out;
    } cases[] = {
        {{0, -1, notANumber}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
        {{}, {}},
        {{2, 2}, {0.5, 0.5}},
        {{inf, 1}, {0, 1}},
        {{-0.0, 3}, {0, 1}},
        {{1e308, 1e308}, {0.5, 0.5}},
    };
    for (const auto& c : cases) {
        const QList<double> out = normalizedSizes(c.in);
        ASSERT_EQ(out.size(), c.out.size());
        for (qsizetype i = 0; i < out.size(); ++i)
            EXPECT_DOUBLE_EQ(out[i], c.out[i]) << i;
    }
}

TEST(PaneTree, MovingADividerClampsAndKeepsTheSum)
{
    const PaneNode three = row(9, {leafOf(1), leafOf(2), leafOf(3)});
    // The fraction is the divider's position measured from the start of the whole split, not of
    // the pair beside it. With thirds, index 0 and 0.5, the first child gets 0.5, the second 2/3 -
    // 0.5 = 1/6, and the third is left alone. For index 1 the position 0.99 is held at 1 - 0.1 =
    // 0.9, so the second child gets 0.9 - 1/3. A pair of 0.1 and 0.1 with minimum 0.1 has no room
    // to move.
    const struct {
        const char* name;
        PaneNode tree;
        QUuid split;
        int index;
        double fraction;
        double minimum;
        QList<double> sizes; // empty: the tree is unchanged
    } cases[] = {
        {"inside the range", three, uuid(9), 0, 0.5, 0.1, {0.5, 1.0 / 6, 1.0 / 3}},
        {"below the low clamp stops at prefix + minimum", three, uuid(9), 0, 0.05, 0.1, {0.1, 2.0 / 3 - 0.1, 1.0 / 3}},
        {"above the high clamp", three, uuid(9), 1, 0.99, 0.1, {1.0 / 3, 0.9 - 1.0 / 3, 0.1}},
        {"no divider after the last child", three, uuid(9), 2, 0.5, 0.1, {}},
        {"a negative index", three, uuid(9), -1, 0.5, 0.1, {}},
        {"an unknown split", three, uuid(77), 0, 0.5, 0.1, {}},
        {"a pair no larger than twice the minimum", row(9, {leafOf(1), leafOf(2), leafOf(3)}, {0.8, 0.1, 0.1}), uuid(9),
         1, 0.85, 0.1, {}},
        {"a pointer position that is not a number", three, uuid(9), 0, notANumber, 0.1, {}},
        {"an infinite pointer position", three, uuid(9), 0, inf, 0.1, {}},
        {"a negative minimum counts as none", three, uuid(9), 0, -5, -0.2, {0, 2.0 / 3, 1.0 / 3}},
    };
    for (const auto& c : cases) {
        const PaneNode moved = c.tree.movingDivider(c.split, c.index, c.fraction, c.minimum);
        if (c.sizes.isEmpty()) {
            EXPECT_EQ(moved, c.tree) << c.name;
            continue;
        }
        ASSERT_EQ(moved.sizes().size(), c.sizes.size()) << c.name;
        double sum = 0;
        for (qsizetype i = 0; i < c.sizes.size(); ++i) {
            EXPECT_NEAR(moved.sizes()[i], c.sizes[i], 1e-12) << c.name << " size " << i;
            sum += moved.sizes()[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << c.name;
    }

    // The split is found by id at any level. Its parent's sizes must not change, since the divider
    // shares out space inside row 9 alone.
    const PaneNode nested = stack(8, {three, leafOf(4)}, {0.7, 0.3});
    const PaneNode moved = nested.movingDivider(uuid(9), 0, 0.5, 0.1);
    EXPECT_EQ(moved.sizes(), nested.sizes()) << "only the named split moves";
    EXPECT_NEAR(moved.children()[0].sizes()[0], 0.5, 1e-12);
}

TEST(PaneTree, GridBuildsRowsByCount)
{
    // From three panes on, a row holds half the count rounded up, at most four: 5 gives rows of 3
    // and 2, while 9 gives 4, 4 and 1.
    const struct {
        int n;
        QList<int> rows; // panes per row; a lone pane is a bare leaf
    } cases[] = {
        {1, {1}}, {2, {2}}, {3, {2, 1}}, {4, {2, 2}}, {5, {3, 2}}, {6, {3, 3}}, {7, {4, 3}}, {8, {4, 4}}, {9, {4, 4, 1}},
    };
    for (const auto& c : cases) {
        QList<QUuid> sessions;
        for (int i = 1; i <= c.n; ++i)
            sessions << uuid(i);
        const auto tree = PaneNode::grid(sessions);
        ASSERT_TRUE(tree) << c.n;
        EXPECT_EQ(tree->sessionIDs(), sessions) << c.n;
        // With one row there is no stack around it and the tree is the row itself. Putting it in a
        // list lets the loop below check both shapes.
        const QList<PaneNode> rows = c.rows.size() == 1 ? QList<PaneNode>{*tree} : tree->children();
        if (c.rows.size() > 1) {
            EXPECT_EQ(tree->axis(), H) << c.n;
            EXPECT_EQ(tree->sizes(), equalSizes(c.rows.size())) << c.n;
        }
        ASSERT_EQ(rows.size(), c.rows.size()) << c.n;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].leafCount(), c.rows[r]) << c.n << " row " << r;
            EXPECT_EQ(rows[r].isLeaf(), c.rows[r] == 1) << c.n << " row " << r;
            if (rows[r].isSplit()) {
                EXPECT_EQ(rows[r].axis(), V);
                EXPECT_EQ(rows[r].sizes(), equalSizes(c.rows[r]));
            }
        }
    }
    EXPECT_FALSE(PaneNode::grid({}));

    QList<QUuid> many;
    // Rows hold up to four panes, so one pane more than 4 * maxChildren needs maxChildren + 1
    // rows. Taking that pane away gives a grid exactly at the limit.
    for (int i = 0; i < 4 * PaneNode::maxChildren + 1; ++i)
        many << uuid(i + 1);
    EXPECT_FALSE(PaneNode::grid(many)) << "more rows than a split may hold";
    many.removeLast();
    EXPECT_EQ(PaneNode::grid(many)->children().size(), PaneNode::maxChildren);
}

TEST(PaneTree, MapEqualizeAndSwapKeepTheShape)
{
    const PaneNode tree = stack(8, {row(9, {leafOf(1), leafOf(2)}, {0.2, 0.8}), leafOf(3)}, {0.9, 0.1});
    // swappedSessionID() maps 1 to 3, 3 to 1 and other ids to themselves. Sessions change places
    // while the nodes, their ids and their sizes stay where they are.
    const PaneNode swapped = tree.mapLeaves([](const QUuid& x) { return PaneNode::swappedSessionID(x, uuid(1), uuid(3)); });
    EXPECT_EQ(describe(swapped), "H#8[V#9[3,2](0.2,0.8),1](0.9,0.1)");
    EXPECT_EQ(swapped.children()[1].id(), tree.children()[1].id()) << "leaves keep their node ids";
    EXPECT_EQ(describe(tree.equalized()), "H#8[V#9[1,2](0.5,0.5),3](0.5,0.5)");
    EXPECT_EQ(tree.leafCount(), 3);
    EXPECT_EQ(PaneNode::split(uuid(9), V, {}, {}).leafCount(), 0);
}

TEST(PaneTree, EqualityIsStructuralAndHashingAgrees)
{
    const auto build = [](double first) {
        return stack(8, {row(9, {leafOf(1), leafOf(2)}, {first, 0.5}), leafOf(3)});
    };
    EXPECT_EQ(build(0.5), build(0.5));
    EXPECT_EQ(qHash(build(0.5)), qHash(build(0.5)));
    EXPECT_NE(build(0.5), build(0.25));
    EXPECT_NE(leafOf(1), PaneNode::leaf(uuid(999), uuid(1))) << "node ids count";
    EXPECT_NE(row(9, {leafOf(1), leafOf(2)}), stack(9, {leafOf(1), leafOf(2)}));
    // A trailing zero changes no pane's share, but the size lists differ in length, so the trees
    // differ.
    EXPECT_NE(row(9, {leafOf(1), leafOf(2)}, {0.5, 0.5}), row(9, {leafOf(1), leafOf(2)}, {0.5, 0.5, 0.0}));

    // 0.0 and -0.0 compare equal but have different bits, so a hash over the raw bytes would break
    // the rule that equal trees hash alike.
    const PaneNode zero = row(9, {leafOf(1), leafOf(2)}, {0.0, 1.0});
    const PaneNode negativeZero = row(9, {leafOf(1), leafOf(2)}, {-0.0, 1.0});
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(qHash(zero, 7), qHash(negativeZero, 7));

    // Left out, the title is absent; given as QString(), it is present but empty. These are two
    // different states, and both equality and the hash must tell them apart.
    const PaneTab untitled(uuid(50), QStringLiteral("/w"), leafOf(1), uuid(1));
    const PaneTab emptyTitle(uuid(50), QStringLiteral("/w"), leafOf(1), uuid(1), QString());
    EXPECT_NE(untitled, emptyTitle);
    EXPECT_NE(qHash(untitled), qHash(emptyTitle)) << "presence is hashed before the text";
}

TEST(PaneTree, RestoredSplitsAreNormalisedAndCapped)
{
    const struct {
        QList<double> in;
        QList<double> out;
    } sizeCases[] = {
        {{3, 1}, {0.75, 0.25}},
        {{notANumber, -1}, {0.5, 0.5}},
        {{0.5}, {0.5, 0.5}},
        {{0.2, 0.3, 0.5}, {0.5, 0.5}},
        {{inf, 1}, {0, 1}},
    };
    for (const auto& c : sizeCases) {
        // A size list whose length does not match the children is replaced by equal shares,
        // whether it is too short or too long. One with the right length is normalised: 3 and 1
        // become 0.75 and 0.25.
        const auto split = PaneNode::restoredSplit(uuid(9), V, {leafOf(1), leafOf(2)}, c.in);
        ASSERT_TRUE(split);
        EXPECT_EQ(split->sizes(), c.out);
    }

    EXPECT_TRUE(chain(PaneNode::maxDepth).withinLimits());
    // Depth counts the splits on the way down and not the leaf, so a chain of maxDepth splits is
    // exactly at the limit.
    EXPECT_EQ(chain(PaneNode::maxDepth).depth(), PaneNode::maxDepth);
    EXPECT_FALSE(PaneNode::restoredSplit(uuid(1), V, {chain(PaneNode::maxDepth)}, {1.0})) << "one level too deep";

    QList<PaneNode> kids;
    for (int i = 0; i < PaneNode::maxChildren; ++i)
        kids << leafOf(i + 1);
    EXPECT_TRUE(PaneNode::restoredSplit(uuid(9), H, kids, {}));
    kids << leafOf(99);
    EXPECT_FALSE(PaneNode::restoredSplit(uuid(9), H, kids, {}));
    // split() builds the tree without checking the limits, so withinLimits() has to be asked
    // afterwards. restoredSplit() refuses the same children above.
    EXPECT_FALSE(PaneNode::split(uuid(9), H, kids, {}).withinLimits()) << "a tree of our own making is measured too";
    EXPECT_TRUE(PaneNode::restoredSplit(uuid(9), H, {}, {1.0})) << "an empty split is kept; the ledger drops its tab";
}

TEST(PaneTree, SplitAxisIsStoredAsItsRawValue)
{
    EXPECT_EQ(rawValue(V), "vertical");
    EXPECT_EQ(rawValue(H), "horizontal");
    EXPECT_EQ(splitAxisFromJSON(QJsonValue(QStringLiteral("horizontal"))).value(), H);
    // The stored text is matched by exact case, and a JSON value that is not a string gives no
    // axis.
    EXPECT_FALSE(splitAxisFromJSON(QJsonValue(QStringLiteral("Vertical"))));
    EXPECT_FALSE(splitAxisFromJSON(QJsonValue(1)));
    EXPECT_EQ(splitAxisFromJSON(toJSON(V)).value(), V);
}
