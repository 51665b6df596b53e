#include "panes/store/LiveTerminalSession.h"

#include "notifications/AgentRunEventBus.h"

namespace qv {

LiveTerminalSession::LiveTerminalSession(std::unique_ptr<TerminalSession> session)
    : m_session(session.release()), m_id(m_session->id()), m_workspaceID(m_session->workspaceID())
{
    // The session outlives this adapter until its deleteLater runs: the connection goes with
    // the adapter.
    m_directoryConnection = QObject::connect(m_session, &TerminalSession::currentDirectoryChanged, [this] {
        if (m_onSavedStateChanged)
            m_onSavedStateChanged();
    });
}

LiveTerminalSession::~LiveTerminalSession()
{
    if (m_session) {
        QObject::disconnect(m_directoryConnection);
        m_session->deleteLater();
    }
}

void LiveTerminalSession::setCustomTitle(const QString& title)
{
    const std::optional<QString> before = m_session->paneTitle().custom;
    m_session->setCustomTitle(title);
    if (m_session->paneTitle().custom != before && m_onSavedStateChanged)
        m_onSavedStateChanged();
}

PaneDragGhost::Liveness LiveTerminalSession::liveness(const SessionActivity& activity)
{
    switch (activity.kind) {
    case SessionActivity::working:
    case SessionActivity::needsInput: return PaneDragGhost::Liveness::running;
    case SessionActivity::idle: return PaneDragGhost::Liveness::idle;
    case SessionActivity::exited:
        return activity.code == 0 ? PaneDragGhost::Liveness::idle : PaneDragGhost::Liveness::failed;
    }
    return PaneDragGhost::Liveness::idle;
}

QByteArray LiveTerminalSession::activeBufferText() const
{
    if (!m_session || !m_session->terminalView() || !m_session->terminalView()->terminal())
        return {};
    return m_session->terminalView()->terminal()->screen().activeBufferText();
}

PaneDragGhost LiveTerminalSession::dragGhost() const
{
    return {m_session->title(), PaneDragGhost::Mark::forAgent(m_session->agent()), liveness(m_session->activity())};
}

void LiveTerminalSession::setOnFocus(std::function<void()> hook)
{
    if (!hook) {
        m_session->onFocus = {};
        return;
    }
    m_session->onFocus = [hook = std::move(hook)](TerminalSession&) { hook(); };
}

std::unique_ptr<LiveTerminal> TerminalSessionFactory::make(const LiveTerminalLaunch& launch)
{
    AgentRunEventBus& events = launch.completionEvents ? *launch.completionEvents : AgentRunEventBus::shared();
    auto session = std::make_unique<TerminalSession>(launch.agent, launch.workspace, launch.initialPrompt,
        launch.workTitle, launch.ordinal, launch.id, launch.currentDirectory, launch.resume, events, launch.fontSize,
        m_services);
    return std::make_unique<LiveTerminalSession>(std::move(session));
}

} // namespace qv
