#include "panes/store/FilesSession.h"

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

void FilesSession::cancelTasks()
{
    markClosed();
}

} // namespace qv
