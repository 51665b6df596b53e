#include "SessionStorePaneArea.h"

#include "panes/store/SessionStore.h"
#include "terminal/session/TerminalSession.h"

namespace qv {

SessionStorePaneArea::SessionStorePaneArea(SessionStore& store, Preferences* preferences, QObject* parent)
    : QObject(parent), m_store(store), m_openers(store, preferences)
{
}

// The new-pane menu's openers are the store's own, shared with every other menu.
void SessionStorePaneArea::focusPane(const QUuid& pane) { m_openers.focusPane(pane); }
QUuid SessionStorePaneArea::openTerminal(CodingAgent agent, const Workspace& workspace)
{
    return m_openers.openTerminal(agent, workspace);
}
void SessionStorePaneArea::insertSession(const QString& workspaceID, SplitAxis axis, const QUuid& session)
{
    m_openers.insertSession(workspaceID, axis, session);
}
void SessionStorePaneArea::addTab(const QString& workspaceID, const QUuid& session)
{
    m_openers.addTab(workspaceID, session);
}
void SessionStorePaneArea::openWebSurface(const QUuid& session, const Workspace& workspace)
{
    m_openers.openWebSurface(session, workspace);
}
void SessionStorePaneArea::trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent)
{
    m_openers.trackPaneOpened(kind, agent);
}
void SessionStorePaneArea::openFiles(SplitAxis axis, const Workspace& workspace) { m_openers.openFiles(axis, workspace); }
void SessionStorePaneArea::openCanvas(SplitAxis axis, const Workspace& workspace) { m_openers.openCanvas(axis, workspace); }
void SessionStorePaneArea::openBrowser(SplitAxis axis, const Workspace& workspace, const std::optional<QUrl>& address)
{
    m_openers.openBrowser(axis, workspace, address);
}
void SessionStorePaneArea::openThread(SplitAxis axis, const Workspace& workspace, CodingAgent provider)
{
    m_openers.openThread(axis, workspace, provider);
}
void SessionStorePaneArea::openSimulator(SplitAxis axis, const Workspace& workspace)
{
    m_openers.openSimulator(axis, workspace);
}
CodingAgent SessionStorePaneArea::preferredThreadProvider() const { return m_openers.preferredThreadProvider(); }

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

    // Typing into a files pane changes whether Save can act, and the store announces no
    // edit: its files panes are followed too, anew whenever the list changes.
    auto followed = std::make_shared<QList<QMetaObject::Connection>>();
    const auto follow = [this, context, call, followed] {
        for (const QMetaObject::Connection& connection : std::as_const(*followed))
            disconnect(connection);
        followed->clear();
        for (FilesSession* files : m_store.filesPanes())
            *followed << connect(files, &FilesSession::openDocumentsChanged, context, call)
                      << connect(files, &FilesSession::selectedDocumentIDChanged, context, call);
    };
    follow();
    connect(&m_store, &SessionStore::filesPanesChanged, context, follow);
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

bool SessionStorePaneArea::canSaveSelectedDocument(const QUuid& paneID) const
{
    const FilesSession* files = m_store.filesSession(paneID);
    return files && files->canSaveSelectedDocument();
}

void SessionStorePaneArea::saveSelectedDocument(const QUuid& paneID)
{
    if (FilesSession* files = m_store.filesSession(paneID))
        files->saveSelectedDocument();
}

bool SessionStorePaneArea::isBrowser(const QUuid& paneID) const
{
    return m_store.browserSession(paneID) != nullptr;
}

void SessionStorePaneArea::reloadBrowser(const QUuid& paneID)
{
    if (BrowserSession* browser = m_store.browserSession(paneID))
        browser->reload();
}

TerminalSession* SessionStorePaneArea::terminal(const QUuid& paneID) const
{
    LiveTerminal* live = m_store.terminalSession(paneID);
    return live ? qobject_cast<TerminalSession*>(live->sessionObject()) : nullptr;
}

std::optional<QString> SessionStorePaneArea::liveAgentName(const QUuid& paneID) const
{
    LiveTerminal* live = m_store.terminalSession(paneID);
    return live ? runningAgentName(*live) : std::nullopt;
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
