#pragma once

#include "PaneDragRegionReporter.h"

namespace qv {

// Behind a part of a pane header that must never start a drag (its buttons). Like every
// region it follows its pane id: a header reused for another pane keeps its buttons out of
// drags of that pane.
class PaneDragExclusionRegion : public PaneDragRegionReporter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUuid paneID READ paneID WRITE setPaneID NOTIFY paneIDChanged)
public:
    explicit PaneDragExclusionRegion(QQuickItem* parent = nullptr) : PaneDragRegionReporter(Role::exclusion, parent) {}
    QUuid paneID() const { return paneKey(); }
    void setPaneID(const QUuid& pane)
    {
        if (pane == paneKey())
            return;
        setPaneKey(pane);
        emit paneIDChanged();
    }
signals:
    void paneIDChanged();
};

} // namespace qv
