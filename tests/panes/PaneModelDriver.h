/*
 * Decodes bytes into a starting TabLedger and then into a chain of operations on it, and reports
 * the first rule the ledger breaks. ByteReader turns the bytes into choices, numbers and offsets.
 * The driver builds stored tabs from them, passes them through TabLedger::sanitized, and applies
 * up to 400 decoded steps, with a full check after the restore and after each step. The ledger,
 * the last canvas bounds and the id counters carry over from step to step. run() replaces the
 * ledger but not the bounds or counters, so replaying an input exactly takes a new driver.
 */
#pragma once

// Drives the pane model with operations and stored trees decoded from bytes, and checks
// the ledger's invariants after every step. Shared by the property test (random bytes)
// and the fuzz target (libFuzzer's bytes).

#include "PaneTestSupport.h"

#include "panes/PaneLayout.h"
#include "panes/TabLedger.h"

#include <QSet>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace qv::test {

// Reads from memory it does not own, so the buffer must outlive the reader. Past the end byte()
// yields 0, which lets a half-decoded operation finish: below() then gives 0, number() NaN and
// offset() the smallest int. below() spends one byte, or none when count is 1 or less, so it can't
// reach an index above 255.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool exhausted() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // 0 ... count - 1.
    int below(int count) { return count <= 1 ? 0 : byte() % count; }
    // Mostly plain numbers, sometimes the ones that break arithmetic.
    double number(double scale)
    {
        // Remainders 6 to 15 reach the default, so ten values in sixteen are plain. With scale
        // 3000, the bytes 8 and 51 give 3000 * 51 / 255 = 600.
        switch (byte() % 16) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return -0.0;
        case 4: return -scale * byte() / 255.0;
        // Finite by itself and independent of scale, but two of them add up to infinity.
        case 5: return 1e308;
        default: return scale * byte() / 255.0;
        }
    }
    int offset()
    {
        switch (byte() % 8) {
        // Negating this, or subtracting 1 from it, overflows an int, so code that takes an offset
        // has to reduce it before doing arithmetic with it.
        case 0: return std::numeric_limits<int>::min();
        case 1: return std::numeric_limits<int>::max();
        // From -4 to 4: the bytes 10 and 7 give 7 - 4 = 3.
        default: return below(9) - 4;
        }
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class PaneModelDriver {
public:
    // The first broken invariant, or an empty text.
    QString run(ByteReader& in)
    {
        m_ledger = restoredLedger(in);
        // The restored ledger must hold every invariant before the first operation; otherwise a
        // later step would be blamed for a fault of the restore.
        if (QString failure = check(QStringLiteral("restoring")); !failure.isEmpty())
            return failure;
        // The step limit bounds the work on long inputs. A step starts while at least one byte is
        // left and may run on into the zeros after the end.
        for (int step = 0; step < 400 && !in.exhausted(); ++step) {
            const QString what = apply(in);
            if (QString failure = check(what); !failure.isEmpty())
                return failure;
        }
        return {};
    }

    const TabLedger& ledger() const { return m_ledger; }

private:
    // Small on purpose of collision: up to nine stored tabs draw their panes from 24 sessions and
    // their ids from 12, so repeats within and across tabs are common and the restore has to
    // resolve them.
    static constexpr int sessionPool = 24;
    static constexpr int tabPool = 12;

    QString workspace(ByteReader& in) const { return QStringLiteral("/w/%1").arg(in.below(3)); }
    QUuid pooledSession(ByteReader& in) const { return uuid(1 + in.below(sessionPool)); }
    // Counts up for the driver's lifetime, so a session handed to an adding operation was not used
    // before. The numbers start far above the pooled sessions (1 to 24) and the pooled tabs (5000
    // to 5011).
    QUuid freshSession() { return uuid(100000 + m_fresh++); }

    // A session that is in the ledger most of the time.
    QUuid someSession(ByteReader& in) const
    {
        QList<QUuid> all;
        for (const PaneTab& tab : m_ledger.tabs())
            all += tab.root().sessionIDs();
        // An empty ledger must go to the pool, as there is nothing to index. One draw in eight
        // goes there too, and may name a session the ledger lacks.
        if (all.isEmpty() || in.below(8) == 0)
            return pooledSession(in);
        // The cap matches the single byte that below() reads; sessions past the first 255 are not
        // picked.
        return all[in.below(int(std::min<qsizetype>(all.size(), 255)))];
    }

    QUuid someTab(ByteReader& in) const
    {
        if (m_ledger.tabs().isEmpty() || in.below(8) == 0)
            return uuid(5000 + in.below(tabPool));
        return m_ledger.tabs()[in.below(int(std::min<qsizetype>(m_ledger.tabs().size(), 255)))].id();
    }

    // A tree as the restore reads it from disk: leaves from a small pool (so panes repeat),
    // splits of any width and nesting with whatever sizes were stored, all through
    // restoredSplit. A split it refuses is sometimes built anyway, to stand for a tree that
    // reached the ledger past the limits.
    std::optional<PaneNode> storedTree(ByteReader& in, int depth, int& budget)
    {
        // The budget is shared by reference across the whole tree, so it limits the calls of this
        // function, not the nodes: leaves built directly in the loop below cost nothing.
        --budget;
        // Splits may nest a few levels past maxDepth, so the limit itself gets tested, yet
        // recursion stays bounded. Exhausted input also ends here, since below(3) is then 0.
        if (budget <= 0 || depth > PaneNode::maxDepth + 4 || in.below(3) == 0)
            return PaneNode::leaf(m_ids.next(), pooledSession(in));
        const SplitAxis axis = in.below(2) ? SplitAxis::vertical : SplitAxis::horizontal;
        // Mostly narrow and deep; now and then wider than a split may be.
        const int width = in.below(8) == 0 ? in.below(PaneNode::maxChildren + 8) : in.below(4);
        // A chain reaches past the depth limit when each split has one split child.
        const bool chain = in.below(4) == 0;
        // May stay empty: a width of 0 is possible, and refused subtrees are dropped.
        QList<PaneNode> children;
        for (int i = 0; i < width && budget > 0; ++i) {
            std::optional<PaneNode> child;
            if (chain && i == 0)
                child = storedTree(in, depth + 1, budget);
            else
                child = in.below(2) ? PaneNode::leaf(m_ids.next(), pooledSession(in)) : storedTree(in, depth + 1, budget);
            if (child)
                children << *child;
        }
        QList<double> sizes;
        // One time in four the number of sizes is arbitrary, from none to one too many: three
        // children get 0 to 4 sizes.
        const int count = in.below(4) == 0 ? in.below(int(children.size()) + 2) : int(children.size());
        for (int i = 0; i < count; ++i)
            sizes << in.number(1.0);
        // The children are passed without a move because the fallback below still needs them after
        // a refusal.
        if (auto split = PaneNode::restoredSplit(m_ids.next(), axis, children, sizes))
            return split;
        if (in.below(2))
            return std::nullopt;
        // Read before the move: the order in which arguments are evaluated is unspecified, so
        // asking for the size inside the call could see an already emptied list.
        const qsizetype n = children.size();
        return PaneNode::split(m_ids.next(), axis, std::move(children), equalSizes(n));
    }

    TabLedger restoredLedger(ByteReader& in)
    {
        QList<PaneTab> tabs;
        const int count = in.below(10);
        for (int t = 0; t < count; ++t) {
            // A new budget for each tab, so a large first tree does not starve the later ones.
            int budget = 160;
            auto root = storedTree(in, 0, budget);
            if (!root)
                continue;
            const QList<QUuid> ids = root->sessionIDs();
            // One time in six the focus comes from the pool and may lie outside the tree, which
            // the restore has to repair.
            const QUuid focus = ids.isEmpty() || in.below(6) == 0 ? pooledSession(in) : ids[in.below(int(std::min<qsizetype>(ids.size(), 255)))];
            std::optional<QString> title;
            if (in.below(3) == 0)
                title = QStringLiteral("t%1").arg(in.byte());
            tabs << PaneTab(uuid(5000 + in.below(tabPool)), workspace(in), *root, focus, title);
        }
        QHash<QString, QUuid> active;
        // Up to four entries over three workspaces; a later one replaces an earlier one for the
        // same key. An entry may name a tab that does not exist or belongs to another workspace.
        for (int i = in.below(5); i > 0; --i)
            active.insert(workspace(in), uuid(5000 + in.below(tabPool)));
        return TabLedger::sanitized(tabs, active);
    }

    PaneRect bounds(ByteReader& in)
    {
        // One time in six the rectangle may be negative, infinite or NaN. Otherwise it is 40 to
        // 2080 wide and 40 to 1315 high; a width byte of 120 gives 1000. The result is kept
        // because check() lays out every tab in it afterwards.
        if (in.below(6) == 0)
            m_lastBounds = {in.number(100), in.number(100), in.number(3000), in.number(3000)};
        else
            m_lastBounds = {0, 0, 40.0 + in.byte() * 8, 40.0 + in.byte() * 5};
        return m_lastBounds;
    }

    QString apply(ByteReader& in)
    {
        // Each case returns the operation's name, which prefixes a failure found after it. Cases 0
        // to 18 are listed, so default stands for 19 alone; a new case needs a larger count here.
        switch (in.below(20)) {
        case 0: m_ledger.addTab(workspace(in), freshSession(), m_ids); return QStringLiteral("addTab");
        case 1: {
            QList<QUuid> sessions;
            // Zero to eleven sessions, so an empty list is tried too.
            for (int i = in.below(12); i > 0; --i)
                sessions << freshSession();
            m_ledger.addTabWithSessions(workspace(in), sessions, m_ids);
            return QStringLiteral("addTabWithSessions");
        }
        case 2:
        case 3: {
            const SplitAxis axis = in.below(2) ? SplitAxis::vertical : SplitAxis::horizontal;
            m_ledger.insertSession(workspace(in), axis, freshSession(), m_ids);
            return QStringLiteral("insertSession");
        }
        case 4: m_ledger.removeSession(someSession(in)); return QStringLiteral("removeSession");
        case 5: m_ledger.closeTab(someTab(in)); return QStringLiteral("closeTab");
        // One name has spaces around it, the other is nothing but whitespace.
        case 6: m_ledger.renameTab(someTab(in), in.below(2) ? QStringLiteral("  x ") : QStringLiteral(" \n")); return QStringLiteral("renameTab");
        case 7: {
            const QUuid tab = someTab(in);
            m_ledger.moveTab(tab, in.below(2) ? TabDropEdge::above : TabDropEdge::below, someTab(in));
            return QStringLiteral("moveTab");
        }
        case 8: m_ledger.moveTabBy(someTab(in), in.offset()); return QStringLiteral("moveTabBy");
        case 9: m_ledger.cycleActiveTab(workspace(in), in.offset()); return QStringLiteral("cycleActiveTab");
        case 10: m_ledger.focus(someSession(in)); return QStringLiteral("focus");
        case 11: m_ledger.focusWithinActiveTab(someSession(in)); return QStringLiteral("focusWithinActiveTab");
        case 12: m_ledger.cycleFocus(workspace(in), in.offset()); return QStringLiteral("cycleFocus");
        case 13: {
            const QString w = workspace(in);
            const auto active = m_ledger.activeTab(w);
            if (!active)
                return QStringLiteral("moveFocus (no tab)");
            const PaneLayout layout = PaneLayout::layout(active->root(), bounds(in));
            // The cast relies on PaneDirection having values 0 to 3. The hit test after it has its
            // result discarded: it runs just to put odd points, NaN included, through the layout.
            m_ledger.moveFocus(w, PaneDirection(in.below(4)), layout);
            (void)layout.hitTest({in.number(2000), in.number(2000)}, in.below(2) ? 8 : 4);
            return QStringLiteral("moveFocus");
        }
        case 14: m_ledger.equalizeTab(someTab(in)); return QStringLiteral("equalizeTab");
        case 15: m_ledger.regridTab(someTab(in), m_ids); return QStringLiteral("regridTab");
        case 16: {
            // Drawn in its own statement to fix which session is read first. Both draws may name
            // the same session, so swapping a pane with itself is covered.
            const QUuid a = someSession(in);
            m_ledger.swapPanes(a, someSession(in));
            return QStringLiteral("swapPanes");
        }
        case 17: m_ledger.swapWithNeighbor(someSession(in), in.offset()); return QStringLiteral("swapWithNeighbor");
        case 18: m_ledger.moveToNewTab(someSession(in), workspace(in), m_ids); return QStringLiteral("moveToNewTab");
        default: return dragDivider(in);
        }
    }

    // A divider drag as the canvas does it: lay out, pick a divider, turn a pointer
    // position into a fraction and write the moved tree back when it changed.
    QString dragDivider(ByteReader& in)
    {
        if (m_ledger.tabs().isEmpty())
            return QStringLiteral("drag (no tab)");
        // A copy, so the old root and the id stay intact while setRoot changes the ledger.
        const PaneTab tab = m_ledger.tabs()[in.below(int(std::min<qsizetype>(m_ledger.tabs().size(), 255)))];
        const PaneLayout layout = PaneLayout::layout(tab.root(), bounds(in));
        if (layout.dividers().isEmpty())
            return QStringLiteral("drag (no divider)");
        const auto& divider = layout.dividers()[in.below(int(std::min<qsizetype>(layout.dividers().size(), 255)))];
        const qsizetype children = childCount(tab.root(), divider.splitID);
        const auto drag = divider.dragFraction(children, {in.number(3000), in.number(3000)});
        const PaneNode moved = tab.root().movingDivider(divider.splitID, divider.index, drag.fraction, drag.minimum);
        if (!(moved == tab.root()))
            m_ledger.setRoot(tab.id(), moved);
        return QStringLiteral("dragDivider");
    }

    static qsizetype childCount(const PaneNode& node, const QUuid& splitID)
    {
        // Searches depth first and returns -1 for an id not found. The caller's test is n >= 0, so
        // a split with no children still counts as found.
        if (node.isSplit() && node.id() == splitID)
            return node.children().size();
        for (const PaneNode& child : node.children()) {
            if (const qsizetype n = childCount(child, splitID); n >= 0)
                return n;
        }
        return -1;
    }

    static QString checkSizes(const PaneNode& node)
    {
        if (node.isLeaf())
            return {};
        double sum = 0;
        for (double size : node.sizes()) {
            // The finite test is needed beside the sign test: NaN < 0 is false, and a NaN sum
            // would slip through the comparison below as well.
            if (!std::isfinite(size) || size < 0)
                return QStringLiteral("a size of %1").arg(size);
            sum += size;
        }
        // The tolerance absorbs rounding, as with three thirds, while 0.5, 0.5 and 0.1 fail at
        // 1.1. A split without children is exempt, since it has nothing to add up to 1.
        if (!node.children().isEmpty() && (node.sizes().size() != node.children().size() || std::fabs(sum - 1) > 1e-9))
            return QStringLiteral("sizes summing to %1 over %2 for %3 children").arg(sum).arg(node.sizes().size()).arg(node.children().size());
        for (const PaneNode& child : node.children()) {
            if (QString failure = checkSizes(child); !failure.isEmpty())
                return failure;
        }
        return {};
    }

    QString check(const QString& step) const
    {
        const auto fail = [&](const QString& what) { return step + QStringLiteral(": ") + what; };
        // Declared outside the tab loop, so a session repeated in another tab is caught as well as
        // one repeated within a tree.
        QSet<QUuid> sessions;
        QSet<QUuid> tabIDs;
        for (const PaneTab& tab : m_ledger.tabs()) {
            if (tabIDs.contains(tab.id()))
                return fail(QStringLiteral("a repeated tab id"));
            tabIDs.insert(tab.id());
            if (!tab.root().withinLimits())
                return fail(QStringLiteral("a tree past the limits"));
            const QList<QUuid> ids = tab.root().sessionIDs();
            // Tested before the focus, so an empty tree is reported as such and not as a misplaced
            // focus.
            if (ids.isEmpty())
                return fail(QStringLiteral("a tab without panes"));
            if (!ids.contains(tab.focusedSessionID()))
                return fail(QStringLiteral("a focus outside its tree"));
            for (const QUuid& id : ids) {
                if (sessions.contains(id))
                    return fail(QStringLiteral("a session in two leaves"));
                sessions.insert(id);
            }
            if (QString failure = checkSizes(tab.root()); !failure.isEmpty())
                return fail(failure);
            // Uses the latest decoded bounds, even non-finite ones: the layout must still yield
            // finite, non-negative frames.
            const PaneLayout layout = PaneLayout::layout(tab.root(), m_lastBounds);
            for (const auto& leaf : layout.leaves()) {
                const PaneRect& f = leaf.frame;
                if (!f.isFinite() || f.width < 0 || f.height < 0)
                    return fail(QStringLiteral("a frame with a negative or non-finite extent"));
            }
            // The ids were just shown to be distinct, so equal counts mean one frame for each
            // session.
            if (layout.leaves().size() != ids.size())
                return fail(QStringLiteral("a layout that lost panes"));
        }
        // Checks that each entry points to a tab of its own workspace. A workspace that has tabs
        // but no entry passes this loop.
        for (auto it = m_ledger.activeTabByWorkspace().begin(); it != m_ledger.activeTabByWorkspace().end(); ++it) {
            const auto named = std::find_if(m_ledger.tabs().begin(), m_ledger.tabs().end(),
                                            [&](const PaneTab& tab) { return tab.id() == it.value(); });
            if (named == m_ledger.tabs().end() || named->workspaceID() != it.key())
                return fail(QStringLiteral("an active-tab entry naming no tab of its workspace"));
        }
        // Sanitizing must leave a consistent ledger as it is. Coming last, it catches deviations
        // the checks above have no name for, without hiding their more precise messages.
        if (!(TabLedger::sanitized(m_ledger.tabs(), m_ledger.activeTabByWorkspace()) == m_ledger))
            return fail(QStringLiteral("sanitizing a consistent ledger changed it"));
        return {};
    }

    // Supplies the ids for generated nodes and for the operations that take a UuidSource. Starting
    // at 1000000 keeps them apart from pooled ids and, for the first 900000 draws, from fresh
    // sessions.
    class Ids final : public UuidSource {
    public:
        QUuid next() override { return uuid(1000000 + m_next++); }

    private:
        qint64 m_next = 0;
    };

    TabLedger m_ledger;
    // These starting values serve the checks made until an operation first calls bounds().
    PaneRect m_lastBounds{0, 0, 997, 613};
    Ids m_ids;
    qint64 m_fresh = 0;
};

} // namespace qv::test
