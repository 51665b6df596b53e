#include "panes/store/SessionStore.h"

#include "app/workspaces/TildePath.h"
#include "notifications/AgentRunEventBus.h"
#include "panes/store/CountingSessionPersistence.h"
#include "terminal/ProcessGroupEscalations.h"
#include "terminal/session/TerminalFontSize.h"

#include <QPointer>

namespace qv {

namespace {

template <typename Session>
QList<QObject*> asObjects(const QList<Session*>& list)
{
    QList<QObject*> out;
    out.reserve(list.size());
    for (Session* session : list)
        out << session;
    return out;
}

template <typename Session>
Session* firstWithID(const QList<Session*>& list, const QUuid& id)
{
    for (Session* session : list)
        if (session->id() == id)
            return session;
    return nullptr;
}

template <typename Session>
QList<Session*> inWorkspace(const QList<Session*>& list, const Workspace& workspace)
{
    const QString key = workspace.id();
    QList<Session*> out;
    for (Session* session : list)
        if (session->workspaceID() == key)
            out << session;
    return out;
}

} // namespace

SessionStore::SessionStore(std::optional<QString> snapshotPath, SessionStoreServices services, QObject* parent)
    : QObject(parent), m_terminals(std::move(services.terminals)), m_browserServices(std::move(services.browsers)),
      m_transcripts(AgentResumeTranscripts::forHome(services.homeFolder.isEmpty() ? homeFolderPath()
                                                                                  : services.homeFolder)),
      m_webSurfaceTimeout(services.webSurfaceTimeout), m_webSurfaceInterval(services.webSurfaceInterval),
      m_webSurfaceClock(services.webSurfaceClock.value_or(WebSurfaceReadiness::Clock::continuous())),
      m_settleStoppedProcesses(std::move(services.settleStoppedProcesses)),
      m_filesOpener(std::move(services.filesOpener)),
      m_threadServices(services.threads ? std::move(services.threads) : ThreadSessionServices::standard())
{
    ProcessGroupEscalations::shared().holdQuitSettle();
    if (!snapshotPath)
        return;
    SessionPersistenceFactory makePersistence =
        services.persistence ? std::move(services.persistence) : CountingSessionPersistence::factory();
    // The transcripts are copied into the check: the controller may outlive nothing of ours.
    const AgentResumeTranscripts transcripts = m_transcripts;
    m_sessionPersistence = makePersistence(
        *snapshotPath, [transcripts](const TerminalContinuity& continuity) { return canResume(continuity, transcripts); },
        transcripts);
}

SessionStore::~SessionStore()
{
    if (std::exchange(m_holdsQuitSettle, false))
        ProcessGroupEscalations::shared().releaseQuitSettle();
    // The persistence controller watches this store: it goes first.
    m_sessionPersistence.reset();
    for (LiveTerminal* terminal : std::as_const(m_sessions))
        delete terminal;
    for (const QList<LiveTerminal*>& pool : std::as_const(m_prewarmedShells))
        for (LiveTerminal* shell : pool)
            delete shell;
    // The other kinds and the web-surface waits are children of the store.
}

// --- Published fields

void SessionStore::mutateLedger(const std::function<void(TabLedger&)>& mutation)
{
    emit willChange();
    mutation(m_ledger);
    emit ledgerChanged();
}

void SessionStore::setHandoffDraft(std::optional<HandoffDraft> draft)
{
    emit willChange();
    m_handoffDraft = std::move(draft);
    emit handoffDraftChanged();
}

template <typename Session>
Session* SessionStore::appendTo(QList<Session*>& list, void (SessionStore::*changed)(), Session* session)
{
    session->setParent(this);
    emit willChange();
    list.append(session);
    emit(this->*changed)();
    return session;
}

LiveTerminal* SessionStore::appendTerminal(std::unique_ptr<LiveTerminal> terminal)
{
    emit willChange();
    m_sessions.append(terminal.release());
    emit sessionsChanged();
    return m_sessions.constLast();
}

BrowserSession* SessionStore::appendBrowser(BrowserSession* browser)
{
    // The page a browser pane shows is in the saved window.
    browser->setOnSnapshotChanged(forwardChildChangeHook());
    return appendTo(m_browsers, &SessionStore::browsersChanged, browser);
}

ThreadSession* SessionStore::appendThread(ThreadSession* thread)
{
    return appendTo(m_threads, &SessionStore::threadsChanged, thread);
}

FilesSession* SessionStore::appendFiles(FilesSession* files)
{
    // Expanded folders, open paths and the selection are in the saved window.
    files->setOnSnapshotChanged(forwardChildChangeHook());
    return appendTo(m_filesPanes, &SessionStore::filesPanesChanged, files);
}

CanvasSession* SessionStore::appendCanvas(CanvasSession* canvas)
{
    return appendTo(m_canvases, &SessionStore::canvasesChanged, canvas);
}

SimulatorSession* SessionStore::attachSimulator(SimulatorSession* simulator)
{
    simulator->setOnFocus(focusPaneInTabHook(simulator->id()));
    return appendTo(m_simulators, &SessionStore::simulatorsChanged, simulator);
}

QList<QObject*> SessionStore::sessionObjects() const
{
    QList<QObject*> out;
    out.reserve(m_sessions.size());
    for (LiveTerminal* terminal : m_sessions)
        out << terminal->sessionObject();
    return out;
}

QList<QObject*> SessionStore::browserObjects() const { return asObjects(m_browsers); }
QList<QObject*> SessionStore::threadObjects() const { return asObjects(m_threads); }
QList<QObject*> SessionStore::simulatorObjects() const { return asObjects(m_simulators); }
QList<QObject*> SessionStore::filesObjects() const { return asObjects(m_filesPanes); }
QList<QObject*> SessionStore::canvasObjects() const { return asObjects(m_canvases); }

// --- Hooks

void SessionStore::forwardChildChange()
{
    emit willChange();
}

std::function<void()> SessionStore::forwardChildChangeHook()
{
    return [store = QPointer<SessionStore>(this)] {
        if (store)
            store->forwardChildChange();
    };
}

std::function<void()> SessionStore::focusPaneInTabHook(const QUuid& paneID)
{
    return [store = QPointer<SessionStore>(this), paneID] {
        if (store)
            store->mutateLedger([&](TabLedger& ledger) { ledger.focusWithinActiveTab(paneID); });
    };
}

void SessionStore::installTerminalHooks(LiveTerminal& terminal)
{
    terminal.setOnFocus(focusPaneInTabHook(terminal.id()));
    terminal.setOnBecameShell(forwardChildChangeHook());
    terminal.setOnActivityChanged(forwardChildChangeHook());
    terminal.setOnContinuityChanged(forwardChildChangeHook());
    terminal.setOnSavedStateChanged(forwardChildChangeHook());
}

// --- Lookups

SessionStore::LivePanes SessionStore::occupantsByID() const
{
    QList<PaneOccupant*> all;
    all.reserve(m_sessions.size() + m_browsers.size() + m_threads.size() + m_simulators.size() + m_filesPanes.size()
                + m_canvases.size());
    for (LiveTerminal* session : m_sessions)
        all << session;
    for (BrowserSession* session : m_browsers)
        all << session;
    for (ThreadSession* session : m_threads)
        all << session;
    for (SimulatorSession* session : m_simulators)
        all << session;
    for (FilesSession* session : m_filesPanes)
        all << session;
    for (CanvasSession* session : m_canvases)
        all << session;

    LivePanes panes;
    panes.byID.reserve(all.size());
    for (PaneOccupant* occupant : std::as_const(all)) {
        const QUuid id = occupant->id();
        if (panes.byID.remove(id))
            panes.duplicates.insert(id);
        else if (!panes.duplicates.contains(id))
            panes.byID.insert(id, occupant);
    }
    return panes;
}

PaneOccupant* SessionStore::representativeOccupant(const PaneTab& tab) const
{
    const LivePanes panes = occupantsByID();
    if (PaneOccupant* focused = panes.pane(tab.focusedSessionID()))
        return focused;
    for (const QUuid& id : tab.root().sessionIDs())
        if (PaneOccupant* occupant = panes.pane(id))
            return occupant;
    return nullptr;
}

QStringList SessionStore::unsavedDocumentNames(const std::optional<QString>& workspaceID) const
{
    QStringList names;
    const LivePanes panes = occupantsByID();
    for (const PaneTab& tab : workspaceID ? m_ledger.tabs(*workspaceID) : m_ledger.tabs())
        for (const QUuid& id : tab.root().sessionIDs())
            if (const PaneOccupant* pane = panes.pane(id))
                if (const std::optional<QStringList> unsaved = pane->unsavedDocumentNames())
                    names += *unsaved;
    return names;
}

LiveTerminal* SessionStore::terminalSession(const QUuid& paneID) const { return firstWithID(m_sessions, paneID); }
BrowserSession* SessionStore::browserSession(const QUuid& paneID) const { return firstWithID(m_browsers, paneID); }
ThreadSession* SessionStore::threadSession(const QUuid& paneID) const { return firstWithID(m_threads, paneID); }
FilesSession* SessionStore::filesSession(const QUuid& paneID) const { return firstWithID(m_filesPanes, paneID); }

QList<LiveTerminal*> SessionStore::terminalSessions(const Workspace& workspace) const
{
    return inWorkspace(m_sessions, workspace);
}
QList<BrowserSession*> SessionStore::browserSessions(const Workspace& workspace) const
{
    return inWorkspace(m_browsers, workspace);
}
QList<ThreadSession*> SessionStore::threadSessions(const Workspace& workspace) const
{
    return inWorkspace(m_threads, workspace);
}
QList<SimulatorSession*> SessionStore::simulatorSessions(const Workspace& workspace) const
{
    return inWorkspace(m_simulators, workspace);
}
QList<FilesSession*> SessionStore::filesSessions(const Workspace& workspace) const
{
    return inWorkspace(m_filesPanes, workspace);
}
QList<CanvasSession*> SessionStore::canvasSessions(const Workspace& workspace) const
{
    return inWorkspace(m_canvases, workspace);
}

bool SessionStore::isPaneInSplit(const QUuid& paneID) const
{
    const std::optional<PaneTab> tab = m_ledger.tabContaining(paneID);
    return tab && tab->root().leafCount() > 1;
}

bool SessionStore::canMoveToNewTab(const QUuid& paneID, const Workspace& workspace) const
{
    const std::optional<PaneTab> tab = m_ledger.tabContaining(paneID);
    return tab && tab->workspaceID() == workspace.id() && tab->root().leafCount() > 1;
}

std::optional<QUuid> SessionStore::focusedPaneID(const Workspace& workspace) const
{
    const std::optional<PaneTab> tab = m_ledger.activeTab(workspace.id());
    if (!tab)
        return std::nullopt;
    return tab->focusedSessionID();
}

LiveTerminal* SessionStore::focusedTerminal(const Workspace& workspace) const
{
    const std::optional<QUuid> focused = focusedPaneID(workspace);
    return focused ? terminalSession(*focused) : nullptr;
}

bool SessionStore::moveToNewTab(const QUuid& paneID, const Workspace& workspace)
{
    if (!occupantsByID().pane(paneID))
        return false;
    bool moved = false;
    mutateLedger([&](TabLedger& ledger) { moved = ledger.moveToNewTab(paneID, workspace.id()); });
    return moved;
}

bool SessionStore::canResume(const TerminalContinuity& continuity) const
{
    return canResume(continuity, m_transcripts);
}

bool SessionStore::canResume(const TerminalContinuity& continuity, const AgentResumeTranscripts& transcripts)
{
    switch (continuity.provider.value()) {
    case CodingAgent::claude: return transcripts.hasClaudeTranscript(continuity.nativeSessionID);
    case CodingAgent::codex: return transcripts.hasCodexTranscript(continuity.nativeSessionID);
    default: return false;
    }
}

// --- Removing panes

void SessionStore::tearDown(LiveTerminal* terminal)
{
    terminal->shutDown(false);
}

void SessionStore::tearDown(BrowserSession* browser)
{
    browser->close();
}

void SessionStore::tearDown(ThreadSession* thread)
{
    thread->close();
}

void SessionStore::tearDown(SimulatorSession* simulator)
{
    simulator->tearDown();
}

void SessionStore::tearDown(FilesSession* files)
{
    files->cancelTasks();
}

void SessionStore::tearDown(CanvasSession* canvas)
{
    canvas->close();
}

void SessionStore::dispose(LiveTerminal* terminal)
{
    delete terminal;
}

void SessionStore::dispose(QObject* session)
{
    // A view may still be taking the pane down; the object goes once control is back in
    // the event loop.
    session->deleteLater();
}

template <typename Session, typename TearDown>
void SessionStore::rewriteList(QList<Session*>& list, void (SessionStore::*changed)(), const Condition& goes,
                               TearDown tearDownSession)
{
    QList<Session*> kept;
    QList<Session*> gone;
    kept.reserve(list.size());
    for (Session* session : std::as_const(list)) {
        if (goes(*session)) {
            tearDownSession(session);
            gone << session;
        } else {
            kept << session;
        }
    }
    emit willChange();
    list = std::move(kept);
    emit(this->*changed)();
    for (Session* session : std::as_const(gone))
        dispose(session);
}

void SessionStore::removeSessions(const Condition& goes)
{
    const auto each = [](auto* session) { tearDown(session); };
    // A terminal that goes takes its web-surface wait with it, however it goes: left behind,
    // the wait would poll for a pane that no longer exists and its entry would never leave.
    rewriteList(m_sessions, &SessionStore::sessionsChanged, goes, [this](LiveTerminal* terminal) {
        cancelWebSurfaceWait(terminal->id());
        tearDown(terminal);
    });
    rewriteList(m_browsers, &SessionStore::browsersChanged, goes, each);
    rewriteList(m_threads, &SessionStore::threadsChanged, goes, each);
    rewriteList(m_simulators, &SessionStore::simulatorsChanged, goes, each);
    rewriteList(m_filesPanes, &SessionStore::filesPanesChanged, goes, each);
    rewriteList(m_canvases, &SessionStore::canvasesChanged, goes, each);
}

void SessionStore::closeTab(const QSet<QUuid>& paneIDs)
{
    removeSessions([&](const PaneOccupant& pane) { return paneIDs.contains(pane.id()); });
}

void SessionStore::closeWorkspace(const Workspace& workspace)
{
    const QString key = workspace.id();
    removeSessions([&](const PaneOccupant& pane) { return pane.workspaceID() == key; });
    mutateLedger([&](TabLedger& ledger) { ledger.removeWorkspace(key); });
    const QList<LiveTerminal*> pool = m_prewarmedShells.take(key);
    for (LiveTerminal* shell : pool) {
        tearDown(shell);
        dispose(shell);
    }
    if (m_activePrewarmWorkspaceID == key)
        m_activePrewarmWorkspaceID.reset();
}

// --- Prewarmed shells

void SessionStore::activatePrewarm(const Workspace& workspace)
{
    const QString key = workspace.id();
    if (m_activePrewarmWorkspaceID != key) {
        discardPrewarmedShells(key);
        m_activePrewarmWorkspaceID = key;
    }
    prewarm(workspace);
}

void SessionStore::prewarm(const Workspace& workspace)
{
    const QString key = workspace.id();
    if (!m_activePrewarmWorkspaceID)
        m_activePrewarmWorkspaceID = key;
    if (*m_activePrewarmWorkspaceID != key || !m_terminals)
        return;
    const QList<LiveTerminal*> pool = m_prewarmedShells.value(key);
    if (pool.size() >= 2 || (pool.size() == 1 && !pool.constFirst()->hasReceivedOutput()))
        return;

    LiveTerminalLaunch launch;
    launch.agent = CodingAgent::shell;
    launch.workspace = workspace;
    launch.ordinal = nextOrdinal(key, CodingAgent::shell, true);
    launch.id = QUuid::createUuid();
    launch.completionEvents = &AgentRunEventBus::shared();
    launch.fontSize = storedTerminalFontSize();
    std::unique_ptr<LiveTerminal> shell = m_terminals->make(launch);
    if (!shell)
        return;
    shell->setOnFirstOutput([store = QPointer<SessionStore>(this), session = QPointer<QObject>(shell->sessionObject()),
                             shellID = shell->id(), workspace] {
        if (store && session)
            store->replenishPrewarm(shellID, workspace.id(), workspace);
    });
    m_prewarmedShells[key].append(shell.release());
}

void SessionStore::replenishPrewarm(const QUuid& shellID, const QString& key, const Workspace& workspace)
{
    const auto pool = m_prewarmedShells.constFind(key);
    if (pool == m_prewarmedShells.constEnd())
        return;
    for (LiveTerminal* shell : *pool)
        if (shell->id() == shellID) {
            prewarm(workspace);
            return;
        }
}

void SessionStore::discardPrewarmedShells(const std::optional<QString>& keep)
{
    const QStringList keys = m_prewarmedShells.keys();
    for (const QString& key : keys) {
        if (keep && key == *keep)
            continue;
        const QList<LiveTerminal*> pool = m_prewarmedShells.take(key);
        for (LiveTerminal* shell : pool) {
            tearDown(shell);
            dispose(shell);
        }
    }
}

} // namespace qv
