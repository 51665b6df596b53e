#pragma once

#include "PaneDirection.h"
#include "PaneNode.h"
#include "PaneRect.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// A pane tree laid out in a rectangle: one frame per pane and one grab bar per gap between
// neighbouring children of a split, with the questions the pane canvas asks of them.
//
// Each split level takes `gap` points between its children out of its own length and
// shares the rest by its sizes; every child but the last gets its share rounded half away
// from zero and the last takes what remains, so the children and gaps fill the split
// exactly. A rectangle that is not finite or has a negative side lays out as empty.
class PaneLayout {
public:
    static constexpr double gap = 8;
    // A divider drag keeps each of its two panes at least this long, or half of the
    // length the panes share when that is less.
    static constexpr double minimumPaneLength = 140;

    struct Leaf {
        QUuid sessionID;
        PaneRect frame;
        bool operator==(const Leaf&) const = default;
    };

    // What `PaneNode::movingDivider` takes for a pointer position during a divider drag.
    struct DividerDrag {
        double fraction = 0;
        double minimum = 0;
    };

    struct Divider {
        QUuid splitID;
        SplitAxis axis = SplitAxis::vertical;
        // The divider lies between children `index` and `index` + 1 of the split.
        int index = 0;
        // The whole gap between the two children.
        PaneRect frame;
        PaneRect splitFrame;

        // "<SPLIT-UUID-IN-UPPER-CASE>-<index>".
        QString identity() const;
        // `childCount`: the children of the split with `splitID` in the current root.
        DividerDrag dragFraction(qsizetype childCount, QPointF pointer) const;
        bool operator==(const Divider&) const = default;
    };

    static PaneLayout layout(const PaneNode& root, const PaneRect& rect);

    const QList<Leaf>& leaves() const { return m_leaves; }
    const QList<Divider>& dividers() const { return m_dividers; }

    // The first pane containing the point; else the nearest pane (the earlier one of
    // equally near panes) when it lies within `tolerance` points.
    std::optional<Leaf> hitTest(QPointF point, double tolerance) const;
    std::optional<PaneRect> frame(const QUuid& session) const;
    // The pane next to the session's pane in a direction, preferring panes that overlap it
    // across the direction, then the smallest gap, then the nearest centre.
    std::optional<QUuid> neighbor(const QUuid& session, PaneDirection direction) const;

    bool operator==(const PaneLayout&) const = default;

private:
    void place(const PaneNode& node, const PaneRect& rect);

    QList<Leaf> m_leaves;
    QList<Divider> m_dividers;
};

size_t qHash(const PaneLayout::Leaf& leaf, size_t seed = 0);
size_t qHash(const PaneLayout::Divider& divider, size_t seed = 0);

} // namespace qv
