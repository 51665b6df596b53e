#include "ui/window/content/SessionStorePanes.h"

#include "panes/store/PaneAnalytics.h"
#include "panes/store/SessionStore.h"

namespace qv {

std::optional<TerminalPaneSummary> SessionStorePanes::openTerminal(CodingAgent, const Workspace&,
                                                                   const std::optional<QString>&)
{
    return std::nullopt;
}

void SessionStorePanes::openWebSurface(const QUuid&, const Workspace&) {}

void SessionStorePanes::setProfileID(const QUuid&, const QUuid&) {}

void SessionStorePanes::setCustomTitle(const QUuid&, const QString&) {}

void SessionStorePanes::addTab(const QString& workspacePath, const QUuid& session)
{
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
    qv::trackPaneOpened(kind, agent);
}

} // namespace qv
