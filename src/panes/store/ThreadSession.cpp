#include "panes/store/ThreadSession.h"

namespace qv {

namespace {

ThreadSession::Thread newThread(CodingAgent provider)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {QUuid::createUuid(), ThreadSession::chatProvider(provider), QStringLiteral("New chat"),
            ThreadSession::Status::idle, now, now};
}

} // namespace

ThreadSession::ThreadSession(const Workspace& workspace, const QUuid& paneID, CodingAgent provider, QObject* parent)
    : ThreadSession(workspace, paneID, newThread(provider), QString(), parent)
{
}

ThreadSession::ThreadSession(const Workspace& workspace, const QUuid& paneID, Thread thread, const QString& draft,
                             QObject* parent)
    : PaneSessionBase(workspace, paneID, parent), m_thread(std::move(thread)), m_draft(draft)
{
    if (m_thread.status == Status::running || m_thread.status == Status::waiting)
        m_thread.status = Status::idle;
}

CodingAgent ThreadSession::chatProvider(CodingAgent requested)
{
    switch (requested.value()) {
    case CodingAgent::claude:
    case CodingAgent::codex: return requested;
    default: return CodingAgent::claude;
    }
}

QString ThreadSession::displayTitle() const
{
    return m_thread.title == QLatin1String("New chat") ? QStringLiteral("Thread") : m_thread.title;
}

PaneDragGhost ThreadSession::dragGhost() const
{
    using Liveness = PaneDragGhost::Liveness;
    Liveness liveness = Liveness::idle;
    switch (m_thread.status) {
    case Status::idle: liveness = Liveness::idle; break;
    case Status::running:
    case Status::waiting: liveness = Liveness::running; break;
    case Status::error: liveness = Liveness::failed; break;
    }
    return {displayTitle(), PaneDragGhost::Mark::forAgent(m_thread.provider), liveness};
}

void ThreadSession::close()
{
    if (!markClosed())
        return;
    setOnFocus({});
}

} // namespace qv
