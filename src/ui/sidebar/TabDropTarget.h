#pragma once

#include "panes/TabDropEdge.h"

#include <QUuid>

namespace qv {

// Where a dragged tab would land: next to the tab whose row the pointer is over, on one side.
struct TabDropTarget {
    QUuid anchorID;
    TabDropEdge edge = TabDropEdge::below;

    bool operator==(const TabDropTarget&) const = default;
};

} // namespace qv
