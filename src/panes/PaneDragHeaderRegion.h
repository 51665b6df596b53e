#pragma once

#include "PaneDragRegionReporter.h"

namespace qv {

// Behind a pane header: the header is the drag handle of its pane.
class PaneDragHeaderRegion : public PaneDragRegionReporter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUuid paneID READ paneID WRITE setPaneID NOTIFY paneIDChanged)
public:
    explicit PaneDragHeaderRegion(QQuickItem* parent = nullptr) : PaneDragRegionReporter(Role::header, parent) {}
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
