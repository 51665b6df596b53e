#pragma once

#include "PaneDragPaneRegion.h"

namespace qv {

// Behind a part of a pane header that must never start a drag (its buttons). Like every
// region it follows its pane id: a header reused for another pane keeps its buttons out of
// drags of that pane.
class PaneDragExclusionRegion : public PaneDragPaneRegion {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PaneDragExclusionRegion(QQuickItem* parent = nullptr) : PaneDragPaneRegion(Role::exclusion, parent) {}
};

} // namespace qv
