/*
 * Checks the ledger that holds the tabs of all workspaces in one list, with a map from workspace
 * to its active tab. Tests build a ledger from hand-made tabs, apply one operation or a short run,
 * and compare the tabs, the focus and the map. The map may lack an entry or name a tab that does
 * not fit; activeTab() then falls back to the workspace's first tab. Because of this the tests
 * look at the raw map entry and at the resolved active tab separately.
 */
#include "PaneTestSupport.h"

#include "panes/TabLedger.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString w1 = QStringLiteral("/home/u/one");
const QString w2 = QStringLiteral("/home/u/two");

// Tabs are built by hand where a test needs ids it can name: tab n, leaves 500 + session.
PaneTab tab(qint64 id, const QString& workspace, PaneNode root, qint64 focus)
{
    return PaneTab(uuid(id), workspace, std::move(root), uuid(focus));
}

// The split's id is 900 plus the first session, so row({1, 2}) is split 901 with leaves 501 and
// 502. The list must not be empty, since first() needs an element.
PaneNode row(QList<qint64> sessions)
{
    QList<PaneNode> kids;
    for (qint64 s : sessions)
        kids << leafOf(s);
    return PaneNode::split(uuid(900 + sessions.first()), SplitAxis::vertical, kids, equalSizes(kids.size()));
}

QList<QUuid> tabIDs(const QList<PaneTab>& tabs)
{
    QList<QUuid> out;
    for (const PaneTab& t : tabs)
        out << t.id();
    return out;
}

// Tabs A (1), B (2) and C (3) of w1, one pane each, B recorded active.
TabLedger threeTabs(std::optional<qint64> active = 2)
{
    // Passing no active id leaves the map empty, which makes tab 1 active by fallback.
    QHash<QString, QUuid> map;
    if (active)
        map.insert(w1, uuid(*active));
    return TabLedger({tab(1, w1, leafOf(11), 11), tab(2, w1, leafOf(12), 12), tab(3, w1, leafOf(13), 13)}, map);
}

// Gives the active tab after any fallback, which can differ from the entry in
// activeTabByWorkspace().
std::optional<QUuid> activeID(const TabLedger& ledger, const QString& workspace)
{
    auto active = ledger.activeTab(workspace);
    return active ? std::optional<QUuid>(active->id()) : std::nullopt;
}

} // namespace

TEST(TabLedger, NewPanesGoBesideTheFocusedPaneOrIntoANewTab)
{
    CountingUuids ids(1000);
    TabLedger ledger;
    EXPECT_FALSE(ledger.activeTab(w1));
    ledger.insertSession(w1, SplitAxis::vertical, uuid(1), ids);
    ASSERT_EQ(ledger.tabs().size(), 1);
    EXPECT_EQ(ledger.tabs()[0].id(), uuid(1000));
    EXPECT_EQ(ledger.activeTabByWorkspace().value(w1), uuid(1000));
    EXPECT_EQ(ledger.tabs()[0].focusedSessionID(), uuid(1));

    ledger.insertSession(w1, SplitAxis::vertical, uuid(2), ids);
    // The first insert used two ids, 1000 of them for the tab, so the split that now wraps pane 1
    // is 1002. The new pane goes after the focused one and takes the focus.
    EXPECT_EQ(describe(ledger.tabs()[0].root()), "V#1002[1,2](0.5,0.5)");
    EXPECT_EQ(ledger.tabs()[0].focusedSessionID(), uuid(2));

    // A recorded id naming another workspace's tab is ignored and not rewritten.
    TabLedger stale({tab(1, w1, leafOf(11), 11), tab(2, w2, leafOf(21), 21)}, {{w1, uuid(2)}});
    // The map sends w1 to tab 2, which belongs to w2, so tab 1 is used as the first tab of w1.
    EXPECT_EQ(activeID(stale, w1), uuid(1));
    EXPECT_EQ(stale.activeTabIndex(w1), 0);
    stale.insertSession(w1, SplitAxis::horizontal, uuid(12), ids);
    EXPECT_EQ(stale.tabs()[0].root().sessionIDs(), uuids({11, 12}));
    EXPECT_EQ(stale.activeTabByWorkspace().value(w1), uuid(2)) << "the fallback stays a fallback";

    // A focus without a leaf: the pane opens in a new, active tab.
    TabLedger broken({tab(1, w1, leafOf(11), 99)}, {{w1, uuid(1)}});
    broken.insertSession(w1, SplitAxis::vertical, uuid(12), ids);
    ASSERT_EQ(broken.tabs().size(), 2);
    // The new tab must be recorded as active, replacing the entry for tab 1; otherwise the pane
    // just opened would be hidden behind the old tab.
    EXPECT_EQ(activeID(broken, w1), broken.tabs()[1].id());
    EXPECT_EQ(broken.tabs()[1].root().sessionIDs(), uuids({12}));

    // A tree at its width limit cannot take another pane in its stack.
    QList<PaneNode> full;
    for (int i = 0; i < PaneNode::maxChildren; ++i)
        full << leafOf(100 + i);
    // The focused pane 100 sits in a stack that already has maxChildren panes, and a horizontal
    // insert would have to join that stack. The pane must not get lost, so it opens in a tab of
    // its own and the full tab stays as it was.
    TabLedger crowded({tab(1, w1, PaneNode::split(uuid(9), SplitAxis::horizontal, full, {}), 100)}, {});
    crowded.insertSession(w1, SplitAxis::horizontal, uuid(7), ids);
    ASSERT_EQ(crowded.tabs().size(), 2);
    EXPECT_EQ(crowded.tabs()[1].root().sessionIDs(), uuids({7}));
    EXPECT_EQ(crowded.tabs()[0].root().leafCount(), PaneNode::maxChildren);
}

TEST(TabLedger, ClosingATabSelectsItsNeighbour)
{
    // The neighbour is chosen among tabs of the same workspace. In the interleaved case the list
    // is 1, 5, 2, 3 and tab 5 belongs to w2, so closing 2 selects 3. An entry is rewritten when it
    // named the closed tab; where there was none, none is added.
    const struct {
        const char* name;
        TabLedger ledger;
        qint64 closed;
        std::optional<qint64> recorded; // w1's entry afterwards
    } cases[] = {
        {"closing the active middle tab selects the next", threeTabs(2), 2, 3},
        {"closing the active last tab selects the one before", threeTabs(3), 3, 2},
        {"closing another tab keeps the active one", threeTabs(2), 1, 2},
        {"active only by fallback: no entry is written", threeTabs(std::nullopt), 1, std::nullopt},
        {"the only tab: the entry goes", TabLedger({tab(1, w1, leafOf(11), 11)}, {{w1, uuid(1)}}), 1, std::nullopt},
        {"interleaved workspaces count their own tabs only",
         TabLedger({tab(1, w1, leafOf(11), 11), tab(5, w2, leafOf(21), 21), tab(2, w1, leafOf(12), 12),
                    tab(3, w1, leafOf(13), 13)},
                   {{w1, uuid(2)}, {w2, uuid(5)}}),
         2, 3},
    };
    for (const auto& c : cases) {
        TabLedger ledger = c.ledger;
        const auto sessions = ledger.closeTab(uuid(c.closed));
        EXPECT_EQ(sessions.size(), 1) << c.name;
        const auto entry = ledger.activeTabByWorkspace().constFind(w1);
        // Checks first that the entry is present exactly when one is expected, so the iterator is
        // dereferenced below only if it is valid.
        ASSERT_EQ(entry != ledger.activeTabByWorkspace().constEnd(), c.recorded.has_value()) << c.name;
        if (c.recorded) {
            EXPECT_EQ(*entry, uuid(*c.recorded)) << c.name;
        }
    }
    TabLedger ledger = threeTabs(std::nullopt);
    ledger.closeTab(uuid(1));
    EXPECT_EQ(activeID(ledger, w1), uuid(2)) << "the first remaining tab, by fallback";

    TabLedger split({tab(1, w1, PaneNode::split(uuid(9), SplitAxis::vertical, {leafOf(3), row({1, 2})}, {}), 1)}, {});
    // closeTab() returns the sessions that were in the tab, so the caller learns which panes went
    // with it. A second close of the same id finds no tab and returns an empty list.
    EXPECT_EQ(split.closeTab(uuid(1)), uuids({3, 1, 2})) << "reading order";
    EXPECT_TRUE(split.tabs().isEmpty());
    EXPECT_TRUE(split.closeTab(uuid(1)).isEmpty());
}

TEST(TabLedger, RemovingAFocusedPaneFocusesThePaneBeforeIt)
{
    // When the focused pane goes, focus moves to the one before it in reading order, and the first
    // pane passes it to the next: of 1, 2, 3, removing 3 focuses 2 and removing 1 focuses 2.
    // Removing a pane without focus leaves the focus where it was.
    const struct {
        qint64 focused;
        qint64 removed;
        qint64 focusAfter;
    } cases[] = {{2, 2, 1}, {1, 1, 2}, {3, 3, 2}, {1, 3, 1}, {3, 1, 3}};
    for (const auto& c : cases) {
        TabLedger ledger({tab(1, w1, row({1, 2, 3}), c.focused)}, {{w1, uuid(1)}});
        ledger.removeSession(uuid(c.removed));
        ASSERT_EQ(ledger.tabs().size(), 1);
        EXPECT_EQ(ledger.tabs()[0].focusedSessionID(), uuid(c.focusAfter)) << c.focused << " minus " << c.removed;
        EXPECT_FALSE(ledger.tabs()[0].root().containsSession(uuid(c.removed)));
    }

    TabLedger last = threeTabs(2);
    // Pane 12 is alone in tab 2, so the tab closes with it and the rule for closing an active tab
    // applies: the next one, 3, is selected.
    last.removeSession(uuid(12));
    EXPECT_EQ(tabIDs(last.tabs()), uuids({1, 3}));
    EXPECT_EQ(activeID(last, w1), uuid(3));

    // A restored split holding one pane: removing it leaves no pane, so the tab goes.
    TabLedger hollow({tab(1, w1, PaneNode::split(uuid(9), SplitAxis::vertical, {leafOf(1)}, {1.0}), 1)}, {});
    hollow.removeSession(uuid(1));
    EXPECT_TRUE(hollow.tabs().isEmpty());

    TabLedger unknown = threeTabs();
    unknown.removeSession(uuid(77));
    EXPECT_EQ(unknown, threeTabs());
}

TEST(TabLedger, RenamingTrimsAndClears)
{
    const struct {
        QString title;
        std::optional<QString> stored;
    } cases[] = {
        {QStringLiteral("  Build  "), QStringLiteral("Build")},
        {QStringLiteral("\n\tTwo words\u00a0"), QStringLiteral("Two words")},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("\n\n"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        TabLedger ledger = threeTabs();
        // The tab first gets a title, so an absent title afterwards shows that blank text clears
        // the old one and is not just ignored.
        ledger.renameTab(uuid(1), QStringLiteral("old"));
        ledger.renameTab(uuid(1), c.title);
        EXPECT_EQ(ledger.tabs()[0].customTitle(), c.stored) << c.title.toStdString();
    }
}

TEST(TabLedger, TabsMoveWithinTheirWorkspace)
{
    // Each operation runs on a fresh ledger of four tabs, so the expected orders do not build on
    // one another. Tab 5 belongs to w2 and should keep its place.
    const auto moved = [](auto apply) {
        TabLedger ledger({tab(1, w1, leafOf(11), 11), tab(2, w1, leafOf(12), 12), tab(3, w1, leafOf(13), 13),
                          tab(5, w2, leafOf(21), 21)},
                         {{w1, uuid(1)}});
        apply(ledger);
        return tabIDs(ledger.tabs());
    };
    const QList<QUuid> unchanged = uuids({1, 2, 3, 5});
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTab(uuid(1), TabDropEdge::below, uuid(3)); }), uuids({2, 3, 1, 5}));
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTab(uuid(3), TabDropEdge::above, uuid(1)); }), uuids({3, 1, 2, 5}));
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTab(uuid(2), TabDropEdge::above, uuid(2)); }), unchanged);
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTab(uuid(2), TabDropEdge::above, uuid(77)); }), unchanged);
    // Tab 5 is in another workspace, so it is no valid drop target and the order stays.
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTab(uuid(2), TabDropEdge::above, uuid(5)); }), unchanged);
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTabBy(uuid(1), -1); }), unchanged) << "no wrapping up";
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTabBy(uuid(3), 1); }), unchanged) << "no wrapping down";
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTabBy(uuid(3), -1); }), uuids({1, 3, 2, 5}));
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTabBy(uuid(1), 2); }), uuids({2, 3, 1, 5}));
    // A step past the end is ignored and not cut down to the last place, unlike moving by 2, which
    // lands exactly there.
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTabBy(uuid(1), INT_MAX); }), unchanged);
    EXPECT_EQ(moved([](TabLedger& l) { l.moveTabBy(uuid(5), 1); }), unchanged) << "a workspace of one tab";

    TabLedger cycling = threeTabs(1);
    cycling.cycleActiveTab(w1, -1);
    EXPECT_EQ(activeID(cycling, w1), uuid(3)) << "cycling wraps";
    cycling.cycleActiveTab(w1, 1);
    EXPECT_EQ(activeID(cycling, w1), uuid(1));
    // Tab 1 is active at index 0. INT_MIN leaves remainder -2 when divided by 3, which is the same
    // as one step forward, so index 1 is selected. Negating or adding to such a step before
    // reducing it could overflow an int.
    cycling.cycleActiveTab(w1, INT_MIN);
    EXPECT_EQ(activeID(cycling, w1), uuid(2)) << "INT_MIN is -2 modulo 3";
}

TEST(TabLedger, FocusSelectsTheTabUnlessOnlyWithinTheActiveTab)
{
    TabLedger ledger({tab(1, w1, row({11, 12}), 11), tab(2, w1, row({21, 22}), 21)}, {{w1, uuid(1)}});
    // Pane 22 is in tab 2 while tab 1 is active, so neither the focus of tab 2 nor the active tab
    // may change.
    ledger.focusWithinActiveTab(uuid(22));
    EXPECT_EQ(ledger.tabs()[1].focusedSessionID(), uuid(21)) << "a background tab's pane does not take focus";
    EXPECT_EQ(activeID(ledger, w1), uuid(1));
    ledger.focusWithinActiveTab(uuid(12));
    EXPECT_EQ(ledger.tabs()[0].focusedSessionID(), uuid(12));

    // focus() has no such limit: it sets the focus inside tab 2 and also makes that tab the active
    // one.
    ledger.focus(uuid(22));
    EXPECT_EQ(ledger.tabs()[1].focusedSessionID(), uuid(22));
    EXPECT_EQ(activeID(ledger, w1), uuid(2));
    EXPECT_TRUE(ledger.isActiveTab(ledger.tabs()[1]));
    EXPECT_FALSE(ledger.isActiveTab(ledger.tabs()[0]));
}

TEST(TabLedger, FocusAndPanesCycleInReadingOrder)
{
    const auto ledgerWith = [](PaneNode root, qint64 focus) { return TabLedger({tab(1, w1, root, focus)}, {}); };

    TabLedger single = ledgerWith(leafOf(1), 1);
    // With one pane, every step leads back to itself, so both calls must leave the ledger equal to
    // a fresh one.
    single.cycleFocus(w1, 1);
    single.swapWithNeighbor(uuid(1), 1);
    EXPECT_EQ(single, ledgerWith(leafOf(1), 1));

    TabLedger three = ledgerWith(row({1, 2, 3}), 3);
    three.cycleFocus(w1, 1);
    EXPECT_EQ(three.tabs()[0].focusedSessionID(), uuid(1));
    three.cycleFocus(w1, -1);
    EXPECT_EQ(three.tabs()[0].focusedSessionID(), uuid(3));

    TabLedger swapping = ledgerWith(row({1, 2, 3}), 1);
    // Pane 3 is last at index 2, and one step on wraps to index 0, so it changes places with pane
    // 1 and gives 3, 2, 1.
    swapping.swapWithNeighbor(uuid(3), 1);
    EXPECT_EQ(swapping.tabs()[0].root().sessionIDs(), uuids({3, 2, 1}));
    EXPECT_EQ(swapping.tabs()[0].focusedSessionID(), uuid(3)) << "focus follows the moved pane";
    swapping.swapWithNeighbor(uuid(3), -4);
    EXPECT_EQ(swapping.tabs()[0].root().sessionIDs(), uuids({1, 2, 3})) << "-4 is -1 modulo 3: wraps to the last";
    EXPECT_EQ(swapping.tabs()[0].root().children()[0].id(), uuid(501)) << "leaves keep their node ids";
}

TEST(TabLedger, SwappingStaysInsideOneTab)
{
    TabLedger ledger({tab(1, w1, row({1, 2}), 2), tab(2, w1, leafOf(3), 3)}, {});
    const TabLedger before = ledger;
    ledger.swapPanes(uuid(1), uuid(3));
    EXPECT_EQ(ledger, before) << "different tabs";
    ledger.swapPanes(uuid(1), uuid(77));
    EXPECT_EQ(ledger, before) << "an unknown pane";
    ledger.swapPanes(uuid(2), uuid(2));
    EXPECT_EQ(ledger, before);

    ledger.swapPanes(uuid(1), uuid(2));
    EXPECT_EQ(ledger.tabs()[0].root().sessionIDs(), uuids({2, 1}));
    // Focus was on pane 2 and ends on pane 1, the one named first in the call.
    EXPECT_EQ(ledger.tabs()[0].focusedSessionID(), uuid(1));
    // The first place now shows session 2 but is still node 501: sessions are exchanged, nodes are
    // not moved.
    EXPECT_EQ(ledger.tabs()[0].root().children()[0].id(), uuid(501));
}

TEST(TabLedger, MovingAPaneToANewTab)
{
    CountingUuids ids(1000);
    TabLedger ledger({tab(1, w1, row({1, 2, 3}), 2), tab(2, w1, leafOf(4), 4)}, {{w1, uuid(1)}});
    // Refused moves return false: the pane is alone in its tab, the workspace is not its own, or
    // the id is unknown. The checks after the successful move count on these calls having left the
    // tabs alone.
    EXPECT_FALSE(ledger.moveToNewTab(uuid(4), w1, ids)) << "alone in its tab";
    EXPECT_FALSE(ledger.moveToNewTab(uuid(2), w2, ids)) << "another workspace";
    EXPECT_FALSE(ledger.moveToNewTab(uuid(77), w1, ids));
    EXPECT_TRUE(ledger.moveToNewTab(uuid(2), w1, ids));
    ASSERT_EQ(ledger.tabs().size(), 3);
    EXPECT_EQ(ledger.tabs()[0].root().sessionIDs(), uuids({1, 3}));
    // The old tab had its focus on the pane that left, so the focus passes to pane 1, the one
    // before it.
    EXPECT_EQ(ledger.tabs()[0].focusedSessionID(), uuid(1));
    EXPECT_EQ(ledger.tabs()[2].root().sessionIDs(), uuids({2}));
    EXPECT_EQ(activeID(ledger, w1), ledger.tabs()[2].id());
}

TEST(TabLedger, ArrangingATab)
{
    CountingUuids ids(1000);
    TabLedger ledger;
    // With no sessions there is nothing to show, so no tab is made.
    ledger.addTabWithSessions(w1, {}, ids);
    EXPECT_TRUE(ledger.tabs().isEmpty());
    ledger.addTabWithSessions(w1, uuids({1, 2, 3}), ids);
    ASSERT_EQ(ledger.tabs().size(), 1);
    EXPECT_EQ(ledger.tabs()[0].focusedSessionID(), uuid(1));
    EXPECT_EQ(activeID(ledger, w1), ledger.tabs()[0].id());
    const QUuid tabID = ledger.tabs()[0].id();

    // Three panes form rows [1,2] and [3] with pane 1 focused. The horizontal insert wraps pane 1
    // in a stack with 4, which makes the reading order 1, 4, 2, 3.
    ledger.insertSession(w1, SplitAxis::horizontal, uuid(4), ids);
    const PaneNode uneven = ledger.tabs()[0].root().movingDivider(ledger.tabs()[0].root().id(), 0, 0.8, 0.1);
    // The uneven tree was made outside the ledger, so a new ledger is built around it with the
    // same tab id and the old active map. Equalizing would otherwise have equal sizes to start
    // from and prove nothing.
    ledger = TabLedger({PaneTab(tabID, w1, uneven, uuid(4))}, ledger.activeTabByWorkspace());
    ledger.equalizeTab(tabID);
    EXPECT_EQ(ledger.tabs()[0].root(), uneven.equalized());
    EXPECT_EQ(ledger.tabs()[0].focusedSessionID(), uuid(4));

    // Regridding keeps the reading order and drops the old nesting: 1, 4, 2, 3 becomes rows [1,4]
    // and [2,3].
    ledger.regridTab(tabID, ids);
    EXPECT_EQ(ledger.tabs()[0].root().sessionIDs(), uuids({1, 4, 2, 3}));
    EXPECT_EQ(ledger.tabs()[0].root().children().size(), 2) << "two rows of two";

    // Moving focus by direction goes through the layout: 4 sits top right.
    const PaneLayout layout = PaneLayout::layout(ledger.tabs()[0].root(), {0, 0, 1000, 600});
    ledger.moveFocus(w1, PaneDirection::down, layout);
    EXPECT_EQ(ledger.tabs()[0].focusedSessionID(), uuid(3));
    ledger.moveFocus(w1, PaneDirection::up, layout);
    ledger.moveFocus(w1, PaneDirection::up, layout);
    EXPECT_EQ(ledger.tabs()[0].focusedSessionID(), uuid(4)) << "nothing above the top row";
}

TEST(TabLedger, SanitizingKeepsOrDropsWholeTabs)
{
    QList<PaneNode> tooMany;
    for (int i = 0; i <= PaneNode::maxChildren; ++i)
        tooMany << leafOf(200 + i);
    PaneNode tooDeep = leafOf(300);
    // One split more than maxDepth. split() is used because restoredSplit() would answer no tree
    // at this depth.
    for (int level = 0; level <= PaneNode::maxDepth; ++level)
        tooDeep = PaneNode::split(uuid(400 + level), SplitAxis::vertical, {tooDeep, leafOf(301 + level)}, {0.5, 0.5});

    // Tabs are judged in order and a bad one is dropped whole, not repaired. The second tab with
    // id 2 has a valid pane of its own, yet goes because the id was already seen, even though the
    // first tab with that id was dropped as well.
    const QList<PaneTab> stored = {
        tab(1, w1, row({1, 2}), 1),                               // kept
        tab(2, w1, leafOf(2), 2),                                 // reuses 2
        tab(2, w1, leafOf(3), 3),                                 // id 2 already seen
        tab(4, w1, row({5, 6}), 7),                               // focus not in its tree
        tab(5, w1, row({8, 8}), 8),                               // repeats a pane
        tab(6, w1, PaneNode::split(uuid(9), SplitAxis::vertical, {}, {}), 1), // no pane
        tab(7, w2, PaneNode::split(uuid(9), SplitAxis::horizontal, tooMany, {}), 200),
        tab(8, w2, tooDeep, 300),
        tab(9, w2, leafOf(10), 10),                               // kept
        tab(10, w2, leafOf(11), 11),                              // kept
    };
    const TabLedger ledger = TabLedger::sanitized(stored, {{w1, uuid(2)}, {w2, uuid(10)}, {QStringLiteral("/gone"), uuid(1)}});
    EXPECT_EQ(tabIDs(ledger.tabs()), uuids({1, 9, 10}));
    // The entry for w1 named a dropped tab and now names tab 1, the first one kept. The entry for
    // w2 named a kept tab and stays at 10, though 9 comes first. A workspace without tabs loses
    // its entry.
    EXPECT_EQ(ledger.activeTabByWorkspace(), (QHash<QString, QUuid>{{w1, uuid(1)}, {w2, uuid(10)}}));
    EXPECT_EQ(TabLedger::sanitized(ledger.tabs(), ledger.activeTabByWorkspace()), ledger) << "idempotent";

    // Kept tabs come through untouched, custom titles and uneven sizes included.
    const PaneTab titled(uuid(1), w1, PaneNode::split(uuid(9), SplitAxis::vertical, {leafOf(1), leafOf(2)}, {0.2, 0.8}),
                         uuid(2), QStringLiteral("Mine"));
    EXPECT_EQ(TabLedger::sanitized({titled}, {}).tabs(), QList<PaneTab>{titled});
    EXPECT_TRUE(TabLedger::sanitized({}, {{w1, uuid(1)}}).activeTabByWorkspace().isEmpty());
}
