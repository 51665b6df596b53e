#pragma once

#include "PaneDragRegionReporter.h"

namespace qv {

// Behind a workspace section of the sidebar: the drop region of that workspace, under the
// workspace's tilde-expanded path.
class PaneDragWorkspaceRegion : public PaneDragRegionReporter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString workspaceID READ workspaceID WRITE setWorkspaceID NOTIFY workspaceIDChanged)
public:
    explicit PaneDragWorkspaceRegion(QQuickItem* parent = nullptr) : PaneDragRegionReporter(Role::workspace, parent) {}
    QString workspaceID() const { return workspaceKey(); }
    void setWorkspaceID(const QString& workspace)
    {
        if (workspace == workspaceKey())
            return;
        setWorkspaceKey(workspace);
        emit workspaceIDChanged();
    }
signals:
    void workspaceIDChanged();
};

} // namespace qv
