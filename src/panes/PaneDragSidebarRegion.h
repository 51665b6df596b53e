#pragma once

#include "PaneDragRegionReporter.h"

namespace qv {

// Behind the sidebar as a whole.
class PaneDragSidebarRegion : public PaneDragRegionReporter {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PaneDragSidebarRegion(QQuickItem* parent = nullptr) : PaneDragRegionReporter(Role::sidebar, parent) {}
};

} // namespace qv
