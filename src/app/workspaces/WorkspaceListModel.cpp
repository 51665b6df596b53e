#include "WorkspaceListModel.h"

#include "app/workspaces/WorkspaceStore.h"

namespace qv {

WorkspaceListModel::WorkspaceListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void WorkspaceListModel::setStore(WorkspaceStore* store)
{
    if (m_store == store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    const qsizetype before = m_rows.size();
    beginResetModel();
    m_rows = store ? store->workspaces() : QList<Workspace>{};
    endResetModel();
    if (store)
        connect(store, &WorkspaceStore::workspacesChanged, this, &WorkspaceListModel::refresh);
    emit storeChanged();
    if (before != m_rows.size())
        emit countChanged();
}

void WorkspaceListModel::refresh()
{
    const QList<Workspace>& next = m_store ? m_store->workspaces() : QList<Workspace>{};
    const qsizetype before = m_rows.size();
    const qsizetype common = std::min(before, next.size());
    bool sameIds = true;
    for (qsizetype i = 0; i < common && sameIds; ++i)
        sameIds = m_rows.at(i).id() == next.at(i).id();

    if (sameIds && next.size() >= before) {
        for (qsizetype i = 0; i < common; ++i) {
            if (m_rows.at(i) == next.at(i))
                continue;
            m_rows[i] = next.at(i);
            emit dataChanged(index(int(i)), index(int(i)));
        }
        if (next.size() > before) {
            beginInsertRows({}, int(before), int(next.size() - 1));
            m_rows.append(next.mid(before));
            endInsertRows();
        }
    } else {
        beginResetModel();
        m_rows = next;
        endResetModel();
    }
    if (before != m_rows.size())
        emit countChanged();
}

int WorkspaceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WorkspaceListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Workspace& workspace = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return workspace.displayName();
    case IdRole:
        return workspace.id();
    case PathRole:
        return workspace.path;
    case AbbreviatedPathRole:
        return workspace.abbreviatedPath();
    case IconRole:
        return workspace.icon;
    case WorkspaceRole:
        return QVariant::fromValue(workspace);
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkspaceListModel::roleNames() const
{
    return {
        {IdRole, "workspaceId"},
        {PathRole, "path"},
        {DisplayNameRole, "displayName"},
        {AbbreviatedPathRole, "abbreviatedPath"},
        {IconRole, "icon"},
        {WorkspaceRole, "workspace"},
    };
}

} // namespace qv
