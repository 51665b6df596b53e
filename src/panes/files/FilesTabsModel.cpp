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
    if (followSession(session, {&FilesSession::openDocumentsChanged, &FilesSession::selectedDocumentIDChanged}))
        emit sessionChanged();
}

void FilesTabsModel::refresh()
{
    QList<FilesTabRow> next;
    if (session()) {
        const std::optional<QUuid>& selected = session()->selectedDocumentID();
        next.reserve(session()->openDocuments().size());
        for (const FilesDocument& document : session()->openDocuments())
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
    if (session() && row >= 0 && row < rows().size())
        session()->selectDocument(rows().at(row).id);
}

QString FilesTabsModel::idAt(int row) const
{
    return row >= 0 && row < rows().size() ? rows().at(row).id.toString(QUuid::WithoutBraces) : QString();
}

} // namespace qv
