#pragma once

#include "SplitAxis.h"
#include "base/UuidSource.h"

#include <QHashFunctions>
#include <QList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The tree of split panes of one tab.
//
// Vocabulary: a leaf is one pane and names the session it shows (`sessionID`); a split
// divides its rectangle along its axis among its children, child i taking `sizes[i]` of
// the length left after the gaps. Reading order is depth first, children in order: left
// to right and top to bottom.
//
// Trees are immutable values. Every operation answers a new tree that shares the subtrees
// it did not touch, or no tree; nothing is changed in place, nothing fails otherwise.
//
// Sizes are expected to hold one positive fraction per child summing to 1. Wherever their
// count differs from the children's, they read as equal fractions. Splits with fewer than
// two children never come out of the operations but may come back from disk; every
// operation accepts them.
//
// Limits: every operation here recurses over the tree, so a tree may nest at most
// `maxDepth` splits and a split may hold at most `maxChildren` children. Trees read back
// from disk are built through `restoredSplit`, which refuses anything beyond; an insert
// that would pass a limit answers no tree (the ledger then opens the pane in a new tab),
// and the ledger drops a restored tab whose tree passes one.
class PaneNode {
public:
    enum class Kind { leaf, split };

    static constexpr int maxDepth = 32;
    static constexpr int maxChildren = 32;

    static PaneNode leaf(QUuid id, QUuid sessionID);
    // A split of the app's own making: taken as given, sizes included.
    static PaneNode split(QUuid id, SplitAxis axis, QList<PaneNode> children, QList<double> sizes);
    // A split read back from disk: its sizes go through normalizedSizes (equal sizes when
    // their count differs from the children's), and it is refused when it would hold more
    // than maxChildren children or nest deeper than maxDepth.
    static std::optional<PaneNode> restoredSplit(QUuid id, SplitAxis axis, QList<PaneNode> children, QList<double> sizes);

    Kind kind() const { return m_data->kind; }
    bool isLeaf() const { return m_data->kind == Kind::leaf; }
    bool isSplit() const { return m_data->kind == Kind::split; }
    const QUuid& id() const { return m_data->id; }
    // The shown session of a leaf; null for a split.
    const QUuid& sessionID() const { return m_data->sessionID; }
    // A split's axis; vertical for a leaf.
    SplitAxis axis() const { return m_data->axis; }
    // A split's children and sizes as stored; empty for a leaf.
    const QList<PaneNode>& children() const { return m_data->children; }
    const QList<double>& sizes() const { return m_data->sizes; }
    // The sizes every operation reads: the stored ones, or equal sizes when their count
    // differs from the children's.
    QList<double> effectiveSizes() const;

    // Split levels from here down (a leaf 0, a split one more than its deepest child) and
    // the most children any split of the tree holds; both are kept on the node.
    int depth() const { return m_data->depth; }
    int widestSplit() const { return m_data->widest; }
    bool withinLimits() const { return m_data->depth <= maxDepth && m_data->widest <= maxChildren; }

    QList<QUuid> sessionIDs() const;
    qsizetype leafCount() const { return m_data->leafCount; }
    bool containsSession(const QUuid& session) const;

    // A new leaf for `newSession` beside the leaf of `target`; none when no leaf shows the
    // target or the result would pass a limit.
    std::optional<PaneNode> inserting(const QUuid& target, SplitAxis axis, const QUuid& newSession,
                                      UuidSource& ids = UuidSource::system()) const;
    // `children` cut into rows of at most four; the first row keeps `splitID`.
    static PaneNode reflowRows(const QUuid& splitID, const QList<PaneNode>& children,
                               UuidSource& ids = UuidSource::system());
    // The tree without the session's leaf; none only when the tree was that leaf alone.
    std::optional<PaneNode> removing(const QUuid& session) const;
    // One divider of one split moved to `fraction` (cumulative, from the split's start),
    // each of its two neighbours keeping at least `minimum`. Unchanged when the split or
    // the divider is not there, the minimum cannot be kept, or the numbers are not finite.
    PaneNode movingDivider(const QUuid& splitID, int index, double fraction, double minimum) const;
    PaneNode mapLeaves(const std::function<QUuid(const QUuid&)>& transform) const;
    static QUuid swappedSessionID(const QUuid& x, const QUuid& a, const QUuid& b);
    PaneNode equalized() const;
    // The default arrangement of a list of sessions: rows of two (up to 4 panes), three
    // (5 or 6) or four (7 and more). None for an empty list, or for more sessions than
    // fit in maxChildren rows.
    static std::optional<PaneNode> grid(const QList<QUuid>& sessions, UuidSource& ids = UuidSource::system());
    // Whether `grid` makes a tree of that many sessions.
    static bool gridHolds(qsizetype count);

    // Structural: same kind, ids, session or axis, children and sizes element by element.
    bool operator==(const PaneNode& other) const;
    size_t hash() const { return m_data->hash; }

private:
    struct Data {
        Kind kind = Kind::leaf;
        QUuid id;
        QUuid sessionID;
        SplitAxis axis = SplitAxis::vertical;
        QList<PaneNode> children;
        QList<double> sizes;
        int depth = 0;
        int widest = 0;
        qsizetype leafCount = 1;
        size_t hash = 0;
    };

    explicit PaneNode(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}
    bool sameNode(const PaneNode& other) const { return m_data == other.m_data; }
    std::optional<PaneNode> insertingUnchecked(const QUuid& target, SplitAxis axis, const QUuid& newSession,
                                               UuidSource& ids) const;
    void appendSessionIDs(QList<QUuid>& out) const;

    std::shared_ptr<const Data> m_data;
};

} // namespace qv

// One shared pointer: moves in memory like a plain value.
Q_DECLARE_TYPEINFO(qv::PaneNode, Q_RELOCATABLE_TYPE);

namespace qv {

inline size_t qHash(const PaneNode& node, size_t seed = 0) { return ::qHash(node.hash(), seed); }

// n copies of 1/n (empty for 0).
QList<double> equalSizes(qsizetype count);
// Non-finite and non-positive entries count as 0; the rest are divided by their sum, or
// every entry becomes 1/n when nothing is left. Same count as the input.
QList<double> normalizedSizes(const QList<double>& sizes);

} // namespace qv
