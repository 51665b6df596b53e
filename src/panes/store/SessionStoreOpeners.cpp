#include "SessionStoreOpeners.h"

#include "PaneAnalytics.h"
#include "ThreadSession.h"
#include "base/Preferences.h"

namespace qv {

SessionStoreOpeners::SessionStoreOpeners(SessionStore& store, Preferences* preferences)
    : m_store(&store), m_preferences(preferences)
{
}

void SessionStoreOpeners::focusPane(const QUuid& pane)
{
    if (m_store)
        m_store->mutateLedger([&](TabLedger& ledger) { ledger.focus(pane); });
}

QUuid SessionStoreOpeners::openTerminal(CodingAgent agent, const Workspace& workspace)
{
    if (!m_store)
        return {};
    LiveTerminal* terminal = m_store->openTerminal(agent, workspace);
    return terminal ? terminal->id() : QUuid();
}

void SessionStoreOpeners::insertSession(const QString& workspaceID, SplitAxis axis, const QUuid& session)
{
    // A terminal the store could not build has no id and no pane to place.
    if (m_store && !session.isNull())
        m_store->mutateLedger([&](TabLedger& ledger) { ledger.insertSession(workspaceID, axis, session); });
}

void SessionStoreOpeners::addTab(const QString& workspaceID, const QUuid& session)
{
    if (m_store && !session.isNull())
        m_store->mutateLedger([&](TabLedger& ledger) { ledger.addTab(workspaceID, session); });
}

void SessionStoreOpeners::openWebSurface(const QUuid& session, const Workspace& workspace)
{
    if (!m_store)
        return;
    if (LiveTerminal* terminal = m_store->terminalSession(session))
        m_store->openWebSurface(*terminal, workspace);
}

void SessionStoreOpeners::trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent)
{
    if (m_store)
        qv::trackPaneOpened(kind, agent);
}

void SessionStoreOpeners::openFiles(SplitAxis axis, const Workspace& workspace)
{
    if (m_store)
        m_store->openFiles(axis, workspace);
}

void SessionStoreOpeners::openCanvas(SplitAxis axis, const Workspace& workspace)
{
    if (m_store)
        m_store->openCanvas(axis, workspace);
}

void SessionStoreOpeners::openBrowser(SplitAxis axis, const Workspace& workspace, const std::optional<QUrl>& address)
{
    if (m_store)
        m_store->openBrowser(axis, workspace, address);
}

void SessionStoreOpeners::openThread(SplitAxis axis, const Workspace& workspace, CodingAgent provider)
{
    if (m_store)
        m_store->openThread(axis, workspace, provider);
}

void SessionStoreOpeners::openSimulator(SplitAxis axis, const Workspace& workspace)
{
    if (m_store)
        m_store->openSimulator(axis, workspace);
}

CodingAgent SessionStoreOpeners::preferredThreadProvider() const
{
    const Preferences& preferences = m_preferences ? *m_preferences : Preferences::standard();
    return ThreadSession::preferredProvider(preferences);
}

} // namespace qv
