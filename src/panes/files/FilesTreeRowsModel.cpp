#include "panes/files/FilesTreeRowsModel.h"

#include "panes/files/FilesFileSymbol.h"
#include "panes/files/FilesSession.h"

namespace qv {

namespace {

QString kindName(FilesTreeRow::Kind kind)
{
    switch (kind) {
    case FilesTreeRow::Kind::node: return QStringLiteral("node");
    case FilesTreeRow::Kind::reading: return QStringLiteral("reading");
    case FilesTreeRow::Kind::empty: return QStringLiteral("empty");
    case FilesTreeRow::Kind::loading: return QStringLiteral("loading");
    case FilesTreeRow::Kind::emptyRoot: return QStringLiteral("emptyRoot");
    case FilesTreeRow::Kind::failure: return QStringLiteral("failure");
    }
    return {};
}

struct Flattener {
    const QSet<QString>& expanded;
    const QString* selectedPath;
    QList<FilesTreeRow>& rows;

    void add(const QList<FilesTreeNode>& nodes, int depth)
    {
        for (const FilesTreeNode& node : nodes) {
            FilesTreeRow row;
            row.depth = depth;
            row.node = node;
            row.expanded = node.isDirectory && expanded.contains(node.relPath);
            row.selected = selectedPath && *selectedPath == node.relPath;
            rows.append(row);
            if (!row.expanded)
                continue;
            if (!node.children || node.children->isEmpty()) {
                FilesTreeRow standIn;
                standIn.kind = node.children ? FilesTreeRow::Kind::empty : FilesTreeRow::Kind::reading;
                standIn.depth = depth;
                standIn.node = FilesTreeNode{node.name, node.relPath, true, std::nullopt};
                rows.append(standIn);
                continue;
            }
            add(*node.children, depth + 1);
        }
    }
};

} // namespace

QString FilesTreeRow::key() const
{
    // Paths never start with a control character, so the stand-ins cannot meet an entry.
    switch (kind) {
    case Kind::node: return node.relPath;
    case Kind::reading:
    case Kind::empty: return u'\x01' + node.relPath;
    default: return u'\x02' + kindName(kind);
    }
}

FilesTreeRowsModel::FilesTreeRowsModel(QObject* parent)
    : FilesKeyedRowsModel<FilesTreeRow>(parent)
{
}

void FilesTreeRowsModel::setSessionObject(QObject* session)
{
    setSession(qobject_cast<FilesSession*>(session));
}

void FilesTreeRowsModel::setSession(FilesSession* session)
{
    if (!followSession(session, {&FilesSession::rootsChanged, &FilesSession::hasListedRootChanged,
                                 &FilesSession::expandedChanged, &FilesSession::rootFailureChanged}))
        return;
    // The documents change with every keystroke in the editor; the tree only cares when the
    // selected document's file is another one.
    if (session) {
        connect(session, &FilesSession::selectedDocumentIDChanged, this, &FilesTreeRowsModel::followSelection);
        connect(session, &FilesSession::openDocumentsChanged, this, &FilesTreeRowsModel::followSelection);
    }
    emit sessionChanged();
}

QList<FilesTreeRow> FilesTreeRowsModel::flatten(const FilesSession& session)
{
    QList<FilesTreeRow> rows;
    FilesTreeRow notice;
    if (session.rootFailure()) {
        notice.kind = FilesTreeRow::Kind::failure;
        notice.message = *session.rootFailure();
    } else if (!session.hasListedRoot()) {
        notice.kind = FilesTreeRow::Kind::loading;
    } else if (session.roots().isEmpty()) {
        notice.kind = FilesTreeRow::Kind::emptyRoot;
    } else {
        const FilesDocument* selected = session.selectedDocument();
        Flattener{session.expanded(), selected ? &selected->relPath : nullptr, rows}.add(session.roots(), 0);
        return rows;
    }
    rows.append(notice);
    return rows;
}

void FilesTreeRowsModel::refresh()
{
    m_selectedPath = selectedPath();
    setRows(session() ? flatten(*session()) : QList<FilesTreeRow>{});
}

std::optional<QString> FilesTreeRowsModel::selectedPath() const
{
    const FilesDocument* selected = session() ? session()->selectedDocument() : nullptr;
    return selected ? std::optional<QString>(selected->relPath) : std::nullopt;
}

void FilesTreeRowsModel::followSelection()
{
    std::optional<QString> path = selectedPath();
    if (path == m_selectedPath)
        return;
    // Only the selected line moves: the tree itself is as it was.
    m_selectedPath = std::move(path);
    for (qsizetype i = 0; i < rows().size(); ++i) {
        const FilesTreeRow& row = rows().at(i);
        const bool selected = row.kind == FilesTreeRow::Kind::node && m_selectedPath && *m_selectedPath == row.node.relPath;
        if (selected != row.selected) {
            FilesTreeRow changed = row;
            changed.selected = selected;
            replaceRow(i, changed);
        }
    }
}

QList<int> FilesTreeRowsModel::changedRoles(const FilesTreeRow& before, const FilesTreeRow& after) const
{
    QList<int> roles;
    if (before.kind != after.kind)
        roles << KindRole << IndentRole << AccessibleLabelRole;
    if (before.node.name != after.node.name)
        roles << NameRole << SymbolRole << AccessibleLabelRole;
    if (before.node.isDirectory != after.node.isDirectory)
        roles << IsDirectoryRole << SymbolRole << DisclosureSymbolRole << AccessibleLabelRole << AccessibleHintRole;
    if (before.depth != after.depth)
        roles << DepthRole << IndentRole;
    if (before.expanded != after.expanded)
        roles << ExpandedRole << SymbolRole << DisclosureSymbolRole;
    if (before.selected != after.selected)
        roles << SelectedRole;
    if (before.message != after.message)
        roles << MessageRole;
    std::sort(roles.begin(), roles.end());
    roles.erase(std::unique(roles.begin(), roles.end()), roles.end());
    return roles;
}

QVariant FilesTreeRowsModel::data(const QModelIndex& index, int role) const
{
    const FilesTreeRow* row = rowAt(index);
    if (!row)
        return {};
    const bool isNode = row->kind == FilesTreeRow::Kind::node;
    const FilesTreeNode& node = row->node;
    switch (role) {
    case KindRole: return kindName(row->kind);
    case Qt::DisplayRole:
    case NameRole: return isNode ? node.name : QString();
    case RelPathRole: return node.relPath;
    case DepthRole: return row->depth;
    case IndentRole:
        if (isNode)
            return entryIndent(row->depth);
        if (row->kind == FilesTreeRow::Kind::reading || row->kind == FilesTreeRow::Kind::empty)
            return standInIndent(row->depth);
        return 0;
    case IsDirectoryRole: return isNode && node.isDirectory;
    case ExpandedRole: return row->expanded;
    case SelectedRole: return row->selected;
    case SymbolRole:
        if (!isNode)
            return QString();
        if (node.isDirectory)
            return row->expanded ? QStringLiteral("folder.fill") : QStringLiteral("folder");
        return fileSymbolForName(node.name);
    case DisclosureSymbolRole:
        if (!isNode || !node.isDirectory)
            return QString();
        return row->expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    case MessageRole: return row->message;
    case AccessibleLabelRole:
        switch (row->kind) {
        case FilesTreeRow::Kind::node:
            return (node.isDirectory ? QStringLiteral("Folder ") : QStringLiteral("File ")) + node.name;
        case FilesTreeRow::Kind::reading: return QStringLiteral("Reading…");
        case FilesTreeRow::Kind::empty: return QStringLiteral("Empty");
        case FilesTreeRow::Kind::loading: return QStringLiteral("Reading the workspace");
        case FilesTreeRow::Kind::emptyRoot: return QStringLiteral("Workspace is empty");
        case FilesTreeRow::Kind::failure: return row->message;
        }
        return {};
    case AccessibleHintRole:
        if (!isNode)
            return QString();
        return node.isDirectory ? QStringLiteral("Expands the folder") : QStringLiteral("Opens the file");
    default: return {};
    }
}

QHash<int, QByteArray> FilesTreeRowsModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {NameRole, "name"},
        {RelPathRole, "relPath"},
        {DepthRole, "depth"},
        {IndentRole, "indent"},
        {IsDirectoryRole, "isDirectory"},
        {ExpandedRole, "expanded"},
        {SelectedRole, "selected"},
        {SymbolRole, "symbol"},
        {DisclosureSymbolRole, "disclosureSymbol"},
        {MessageRole, "message"},
        {AccessibleLabelRole, "accessibleLabel"},
        {AccessibleHintRole, "accessibleHint"},
    };
}

void FilesTreeRowsModel::activate(int row)
{
    if (!session() || row < 0 || row >= rows().size())
        return;
    const FilesTreeRow& line = rows().at(row);
    if (line.kind == FilesTreeRow::Kind::node)
        session()->activate(FilesTreeNode(line.node));
}

} // namespace qv
