#include "SessionStorePaneArea.h"

#include "base/Preferences.h"
#include "panes/store/PaneAnalytics.h"
#include "panes/store/SessionStore.h"
#include "terminal/session/TerminalSession.h"

namespace qv {

SessionStorePaneArea::SessionStorePaneArea(SessionStore& store, Preferences* preferences, QObject* parent)
    : QObject(parent), m_store(store), m_preferences(preferences ? preferences : &Preferences::standard())
{
}

void SessionStorePaneArea::focusPane(const QUuid& pane)
{
    m_store.mutateLedger([&](TabLedger& ledger) { ledger.focus(pane); });
}

QUuid SessionStorePaneArea::openTerminal(CodingAgent agent, const Workspace& workspace)
{
    LiveTerminal* terminal = m_store.openTerminal(agent, workspace);
    return terminal ? terminal->id() : QUuid();
}

void SessionStorePaneArea::insertSession(const QString& workspaceID, SplitAxis axis, const QUuid& session)
{
    if (session.isNull())
        return;
    m_store.mutateLedger([&](TabLedger& ledger) { ledger.insertSession(workspaceID, axis, session); });
}

void SessionStorePaneArea::addTab(const QString& workspaceID, const QUuid& session)
{
    if (session.isNull())
        return;
    m_store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(workspaceID, session); });
}

void SessionStorePaneArea::openWebSurface(const QUuid& session, const Workspace& workspace)
{
    if (LiveTerminal* terminal = m_store.terminalSession(session))
        m_store.openWebSurface(*terminal, workspace);
}

void SessionStorePaneArea::trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent)
{
    qv::trackPaneOpened(kind, agent);
}

void SessionStorePaneArea::openFiles(SplitAxis axis, const Workspace& workspace)
{
    m_store.openFiles(axis, workspace);
}

void SessionStorePaneArea::openCanvas(SplitAxis axis, const Workspace& workspace)
{
    m_store.openCanvas(axis, workspace);
}

void SessionStorePaneArea::openBrowser(SplitAxis axis, const Workspace& workspace, const std::optional<QUrl>& address)
{
    m_store.openBrowser(axis, workspace, address);
}

void SessionStorePaneArea::openThread(SplitAxis axis, const Workspace& workspace, CodingAgent provider)
{
    m_store.openThread(axis, workspace, provider);
}

void SessionStorePaneArea::openSimulator(SplitAxis axis, const Workspace& workspace)
{
    m_store.openSimulator(axis, workspace);
}

CodingAgent SessionStorePaneArea::preferredThreadProvider() const
{
    const std::optional<QString> stored = m_preferences->textValue(QString::fromLatin1(kThreadProviderKey));
    const std::optional<CodingAgent> agent = stored ? CodingAgent::fromRawValue(*stored) : std::nullopt;
    return ThreadSession::chatProvider(agent.value_or(CodingAgent::claude));
}

const TabLedger& SessionStorePaneArea::ledger() const
{
    return m_store.ledger();
}

void SessionStorePaneArea::mutateLedger(const std::function<void(TabLedger&)>& mutation)
{
    m_store.mutateLedger(mutation);
}

void SessionStorePaneArea::observe(QObject* context, std::function<void()> changed)
{
    const auto call = [changed] { changed(); };
    for (auto signal : {&SessionStore::ledgerChanged, &SessionStore::sessionsChanged, &SessionStore::browsersChanged,
                        &SessionStore::threadsChanged, &SessionStore::simulatorsChanged, &SessionStore::filesPanesChanged,
                        &SessionStore::canvasesChanged})
        connect(&m_store, signal, context, call);
}

void SessionStorePaneArea::closeTab(const QSet<QUuid>& paneIDs)
{
    m_store.closeTab(paneIDs);
}

std::optional<QStringList> SessionStorePaneArea::unsavedDocumentNames(const QUuid& paneID) const
{
    const PaneOccupant* pane = m_store.occupantsByID().pane(paneID);
    return pane ? pane->unsavedDocumentNames() : std::nullopt;
}

PaneCloseOutcome SessionStorePaneArea::requestClose(const QUuid& paneID)
{
    return m_store.requestClose(paneID);
}

PaneCloseOutcome SessionStorePaneArea::confirmClose(const PaneCloseRequest& request)
{
    return m_store.confirmClose(request);
}

bool SessionStorePaneArea::canSaveSelectedDocument(const QUuid&) const
{
    return false;
}

void SessionStorePaneArea::saveSelectedDocument(const QUuid&) {}

bool SessionStorePaneArea::isBrowser(const QUuid& paneID) const
{
    return m_store.browserSession(paneID) != nullptr;
}

void SessionStorePaneArea::reloadBrowser(const QUuid& paneID)
{
    BrowserSession* browser = m_store.browserSession(paneID);
    if (!browser)
        return;
    browser->setFailure(std::nullopt);
    if (const std::optional<QUrl> address = browser->address())
        browser->load(*address);
}

TerminalSession* SessionStorePaneArea::terminal(const QUuid& paneID) const
{
    LiveTerminal* live = m_store.terminalSession(paneID);
    return live ? qobject_cast<TerminalSession*>(live->sessionObject()) : nullptr;
}

std::optional<bool> SessionStorePaneArea::terminalRunning(const QUuid& paneID) const
{
    const TerminalSession* session = terminal(paneID);
    return session ? std::optional<bool>(session->status().isRunning()) : std::nullopt;
}

void SessionStorePaneArea::sendText(const QUuid& paneID, const QString& text)
{
    if (TerminalSession* session = terminal(paneID))
        session->sendText(text);
}

void SessionStorePaneArea::restartTerminal(const QUuid& paneID)
{
    if (TerminalSession* session = terminal(paneID))
        session->restart();
}

} // namespace qv
