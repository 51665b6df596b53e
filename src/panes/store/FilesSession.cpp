#include "panes/store/FilesSession.h"

#include "panes/store/FilesPaneSnapshot.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

FilesSession::FilesSession(const Workspace& workspace, const QUuid& paneID, QObject* parent)
    : PaneSessionBase(workspace, paneID, parent)
{
}

std::optional<QStringList> FilesSession::unsavedDocumentNames() const
{
    QStringList names;
    for (const Document& document : m_documents)
        if (document.unsaved)
            names << document.name;
    if (names.isEmpty())
        return std::nullopt;
    return names;
}

PaneDragGhost FilesSession::dragGhost() const
{
    const bool selected = m_selected && *m_selected >= 0 && *m_selected < m_documents.size();
    return {selected ? m_documents[*m_selected].name : QStringLiteral("Files"), PaneDragGhost::Mark::files(),
            m_rootFailure ? PaneDragGhost::Liveness::failed : PaneDragGhost::Liveness::idle};
}

void FilesSession::reloadRoot()
{
    if (isClosed())
        return;
    ++m_rootListings;
}

void FilesSession::restore(const FilesPaneSnapshot& snapshot)
{
    if (isClosed())
        return;
    const QString root = QDir::cleanPath(workspaceID());
    const auto inside = [&](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        return clean == root || clean.startsWith(root + QLatin1Char('/'));
    };
    m_expandedPaths.clear();
    for (const QString& path : snapshot.expandedPaths)
        if (inside(path) && !m_expandedPaths.contains(QDir::cleanPath(path)))
            m_expandedPaths << QDir::cleanPath(path);
    m_documents.clear();
    m_selected.reset();
    for (const QString& path : snapshot.openDocumentPaths) {
        const QString clean = QDir::cleanPath(path);
        if (!inside(clean) || clean == root)
            continue;
        if (std::any_of(m_documents.cbegin(), m_documents.cend(), [&](const Document& d) { return d.path == clean; }))
            continue;
        if (snapshot.selectedDocumentPath && QDir::cleanPath(*snapshot.selectedDocumentPath) == clean)
            m_selected = m_documents.size();
        m_documents << Document{QFileInfo(clean).fileName(), false, clean};
    }
    reloadRoot();
}

void FilesSession::cancelTasks()
{
    markClosed();
}

} // namespace qv
