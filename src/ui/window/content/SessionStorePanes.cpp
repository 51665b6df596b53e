/*
 * Carries the window's pane requests to the session store. Calls about one session first look it
 * up by id and act on the live object, while tab changes run as edits inside mutateLedger. Lookups
 * copy what they find into plain values, so callers never hold a session pointer.
 */
#include "ui/window/content/SessionStorePanes.h"

#include "panes/store/PaneAnalytics.h"
#include "panes/store/SessionStore.h"
#include "panes/store/ThreadSession.h"

namespace qv {

std::optional<TerminalPaneSummary> SessionStorePanes::openTerminal(CodingAgent agent, const Workspace& workspace,
                                                                   const std::optional<QString>& prompt)
{
    LiveTerminal* terminal = m_store.openTerminal(agent, workspace, prompt);
    if (!terminal)
        return std::nullopt;
    return TerminalPaneSummary{terminal->id(), terminal->agent(), terminal->workspaceID(), std::nullopt};
}

void SessionStorePanes::openWebSurface(const QUuid& session, const Workspace& workspace)
{
    if (LiveTerminal* terminal = m_store.terminalSession(session))
        m_store.openWebSurface(*terminal, workspace);
}

void SessionStorePanes::setProfileID(const QUuid& session, const QUuid& profile)
{
    if (LiveTerminal* terminal = m_store.terminalSession(session))
        terminal->setProfileID(profile);
}

void SessionStorePanes::setCustomTitle(const QUuid& session, const QString& title)
{
    // "  build  " is stored as "build", and a title of spaces alone becomes empty, which clears
    // the custom title.
    if (LiveTerminal* terminal = m_store.terminalSession(session))
        terminal->setCustomTitle(title.trimmed());
}

void SessionStorePanes::addTab(const QString& workspacePath, const QUuid& session)
{
    // The lambda captures its arguments by reference. This and the other tab edits go through
    // mutateLedger, not through the ledger that activeTab reads.
    m_store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(workspacePath, session); });
}

void SessionStorePanes::insertSession(const QString& workspacePath, SplitAxis axis, const QUuid& session)
{
    m_store.mutateLedger([&](TabLedger& ledger) { ledger.insertSession(workspacePath, axis, session); });
}

void SessionStorePanes::focus(const QUuid& session)
{
    m_store.mutateLedger([&](TabLedger& ledger) { ledger.focus(session); });
}

void SessionStorePanes::clearHandoffDraft()
{
    m_store.setHandoffDraft(std::nullopt);
}

void SessionStorePanes::trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent)
{
    // The qv:: is needed: without it the name would resolve to this method, which would call
    // itself without end.
    qv::trackPaneOpened(kind, agent);
}

std::optional<PaneStoreInterface::CodePane> SessionStorePanes::terminalPane(const QUuid& id) const
{
    LiveTerminal* terminal = m_store.terminalSession(id);
    if (!terminal)
        return std::nullopt;
    // The title is read by property name, so no session type is needed here. Without a session
    // object, or without such a property, it is an empty string and the pane is still reported.
    const QObject* session = terminal->sessionObject();
    return CodePane{terminal->agent(), session ? session->property("title").toString() : QString(),
                    terminal->workspaceID()};
}

std::optional<PaneStoreInterface::CodePane> SessionStorePanes::threadPane(const QUuid& id) const
{
    ThreadSession* thread = m_store.threadSession(id);
    if (!thread)
        return std::nullopt;
    // Unlike a terminal's, the agent and title come from the thread record that the session holds.
    return CodePane{thread->thread().provider(), thread->thread().title(), thread->workspaceID()};
}

std::optional<PaneTab> SessionStorePanes::activeTab(const QString& workspaceID) const
{
    return m_store.ledger().activeTab(workspaceID);
}

void SessionStorePanes::regridTab(const QUuid& tabID)
{
    m_store.mutateLedger([&](TabLedger& ledger) { ledger.regridTab(tabID); });
}

} // namespace qv
