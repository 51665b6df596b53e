#include "panes/store/ThreadSession.h"

namespace qv {

ThreadSession::ThreadSession(const Workspace& workspace, const QUuid& paneID, CodingAgent provider, QObject* parent)
    : PaneSessionBase(workspace, paneID, parent), m_provider(provider), m_title(QStringLiteral("New chat"))
{
}

QString ThreadSession::displayTitle() const
{
    return m_title == QLatin1String("New chat") ? QStringLiteral("Thread") : m_title;
}

PaneDragGhost ThreadSession::dragGhost() const
{
    using Liveness = PaneDragGhost::Liveness;
    Liveness liveness = Liveness::idle;
    switch (m_status) {
    case Status::idle: liveness = Liveness::idle; break;
    case Status::running:
    case Status::waiting: liveness = Liveness::running; break;
    case Status::error: liveness = Liveness::failed; break;
    }
    return {displayTitle(), PaneDragGhost::Mark::forAgent(m_provider), liveness};
}

void ThreadSession::close()
{
    if (!markClosed())
        return;
    setOnFocus({});
}

} // namespace qv
