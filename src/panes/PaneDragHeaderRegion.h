#pragma once

#include "PaneDragPaneRegion.h"

namespace qv {

// Behind a pane header: the header is the drag handle of its pane.
class PaneDragHeaderRegion : public PaneDragPaneRegion {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PaneDragHeaderRegion(QQuickItem* parent = nullptr) : PaneDragPaneRegion(Role::header, parent) {}
};

} // namespace qv
