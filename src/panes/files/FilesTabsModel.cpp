#include "panes/files/FilesTabsModel.h"

#include "panes/files/FilesSession.h"

namespace qv {

FilesTabsModel::FilesTabsModel(QObject* parent)
    : FilesKeyedRowsModel<FilesTabRow>(parent)
{
}

void FilesTabsModel::setSessionObject(QObject* session)
{
    setSession(qobject_cast<FilesSession*>(session));
}

void FilesTabsModel::setSession(FilesSession* session)
{
    if (m_session == session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session) {
        connect(m_session, &FilesSession::openDocumentsChanged, this, &FilesTabsModel::refresh);
        connect(m_session, &FilesSession::selectedDocumentIDChanged, this, &FilesTabsModel::refresh);
        connect(m_session, &QObject::destroyed, this, &FilesTabsModel::refresh);
    }
    refresh();
    emit sessionChanged();
}

void FilesTabsModel::refresh()
{
    QList<FilesTabRow> next;
    if (m_session) {
        const std::optional<QUuid>& selected = m_session->selectedDocumentID();
        next.reserve(m_session->openDocuments().size());
        for (const FilesDocument& document : m_session->openDocuments())
            next.append({document.id, document.name, document.isDirty(), selected && *selected == document.id});
    }
    const qsizetype before = rows().size();
    setRows(next);
    if (before != rows().size())
        emit countChanged();
}

QList<int> FilesTabsModel::changedRoles(const FilesTabRow& before, const FilesTabRow& after) const
{
    QList<int> roles;
    if (before.name != after.name)
        roles << NameRole;
    if (before.unsaved != after.unsaved)
        roles << UnsavedRole;
    if (before.selected != after.selected)
        roles << SelectedRole;
    if (before.name != after.name || before.unsaved != after.unsaved)
        roles << AccessibleNameRole;
    return roles;
}

QVariant FilesTabsModel::data(const QModelIndex& index, int role) const
{
    const FilesTabRow* row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case IdRole: return row->id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case NameRole: return row->name;
    case UnsavedRole: return row->unsaved;
    case SelectedRole: return row->selected;
    case AccessibleNameRole: return row->unsaved ? row->name + QStringLiteral(", unsaved") : row->name;
    default: return {};
    }
}

QHash<int, QByteArray> FilesTabsModel::roleNames() const
{
    return {
        {IdRole, "documentId"},
        {NameRole, "name"},
        {UnsavedRole, "unsaved"},
        {SelectedRole, "selected"},
        {AccessibleNameRole, "accessibleName"},
    };
}

void FilesTabsModel::select(int row)
{
    if (m_session && row >= 0 && row < rows().size())
        m_session->selectDocument(rows().at(row).id);
}

QString FilesTabsModel::idAt(int row) const
{
    return row >= 0 && row < rows().size() ? rows().at(row).id.toString(QUuid::WithoutBraces) : QString();
}

} // namespace qv
