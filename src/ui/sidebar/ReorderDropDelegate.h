#pragma once

#include "ui/sidebar/TabDropTarget.h"

#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;

namespace qv {

// The drop side of one tab row while tabs are reordered by drag: which half of the row the
// pointer is over, and whether a drop there is a tab move at all. Built afresh for each drag
// event from the row's current state.
//
// A drag carries the dragged tab's id under a MIME type of our own and nothing else, so text
// dragged in from another program is never a tab. A row takes a drop only while it is armed,
// when the carried id is the tab the sidebar recorded as being dragged, and when that is not
// the row's own tab: a drag recorded long ago can no longer be completed by a later one.
class ReorderDropDelegate {
public:
    static constexpr const char* kMimeType = "application/x-qvone-sidebar-tab";

    // A drag's data for the tab; the caller owns it.
    static QMimeData* payload(const QUuid& tabID);
    // The tab a drag carries; none when it carries none or anything else.
    static std::optional<QUuid> tabIn(const QMimeData* data);
    // `above` on the upper half of the row; the exact middle and an unmeasured row (height
    // 0 or less) give `below`.
    static TabDropEdge edgeAt(double y, double rowHeight);

    struct Row {
        QUuid tabID;
        bool armed = false;
        // The tab the sidebar records as dragged; none while no drag is under way.
        std::optional<QUuid> draggedTabID;
        double rowHeight = 0;
    };

    // `onTarget` reports the edge a drop would take, or none once it would take none;
    // `onCommit` performs the move and answers whether it was taken.
    ReorderDropDelegate(Row row, std::function<void(std::optional<TabDropEdge>)> onTarget,
                        std::function<bool(TabDropEdge)> onCommit);

    bool accepts(const QMimeData* data) const;
    // Entering and moving over the row: true when the drop would be taken (the move is
    // proposed and the edge reported); false refuses it and reports nothing.
    bool entered(const QMimeData* data, double y) const;
    bool updated(const QMimeData* data, double y) const { return entered(data, y); }
    void exited() const;
    // The drop: the move at the pointer's edge, or false when the row refuses it. The edge
    // is cleared either way.
    bool perform(const QMimeData* data, double y) const;

private:
    Row m_row;
    std::function<void(std::optional<TabDropEdge>)> m_onTarget;
    std::function<bool(TabDropEdge)> m_onCommit;
};

} // namespace qv
