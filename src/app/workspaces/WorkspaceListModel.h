#pragma once

#include "app/workspaces/Workspace.h"
#include "app/workspaces/WorkspaceStore.h"

#include <QAbstractListModel>
#include <QPointer>

namespace qv {

// The workspace store's list as an item model, one row per workspace in the store's order.
// Follows the store: an added workspace is an inserted row, a renamed or reopened one
// changes only its own row, anything else (reorder, removal, a store swapped in) resets.
class WorkspaceListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(qv::WorkspaceStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the tilde-expanded path: how the app names a workspace
        PathRole,                  // the path as stored, "~/..." inside the home folder
        DisplayNameRole,           // the custom name, else the folder's own name
        AbbreviatedPathRole,       // the expanded path with the home folder written "~"
        IconRole,                  // the symbol picked from the folder's marker files
        WorkspaceRole,             // the whole record
    };
    Q_ENUM(Role)

    explicit WorkspaceListModel(QObject* parent = nullptr);

    WorkspaceStore* store() const { return m_store; }
    void setStore(WorkspaceStore* store);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void storeChanged();
    void countChanged();

private:
    void refresh();

    QPointer<WorkspaceStore> m_store;
    QList<Workspace> m_rows;
};

} // namespace qv
