#pragma once

#include "PaneDragRegionReporter.h"

namespace qv {

// A region reporter kept under a pane id: a header or a no-drag area of that pane.
class PaneDragPaneRegion : public PaneDragRegionReporter {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QUuid paneID READ paneID WRITE setPaneID NOTIFY paneIDChanged)
public:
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

protected:
    PaneDragPaneRegion(Role role, QQuickItem* parent) : PaneDragRegionReporter(role, parent) {}
};

} // namespace qv
