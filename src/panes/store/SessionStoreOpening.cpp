// Opening and restoring panes: the builders of each pane kind, the pooled-shell choice, the
// launch tab and the companion browser of an agent's local web interface.

#include "panes/store/PaneAnalytics.h"
#include "panes/store/SessionStore.h"
#include "panes/browser/BrowserAddress.h"

#include "notifications/AgentRunEventBus.h"
#include "terminal/session/TerminalFontSize.h"

namespace qv {

LiveTerminal* SessionStore::takePooledShell(const QString& key)
{
    const auto pool = m_prewarmedShells.find(key);
    if (pool == m_prewarmedShells.end() || pool->isEmpty())
        return nullptr;
    // A shell whose prompt is already on screen is ready at once.
    qsizetype chosen = 0;
    for (qsizetype i = 0; i < pool->size(); ++i)
        if (pool->at(i)->hasReceivedOutput()) {
            chosen = i;
            break;
        }
    LiveTerminal* shell = pool->takeAt(chosen);
    shell->setOnFirstOutput({});
    return shell;
}

int SessionStore::nextOrdinal(const QString& key, CodingAgent agent, bool forPool) const
{
    QList<int> taken;
    for (const LiveTerminal* session : std::as_const(m_sessions))
        if (session->workspaceID() == key && session->agent() == agent)
            taken << session->ordinal();
    const int panes = int(taken.size());
    // A pooled shell keeps the number it was made with when it becomes a pane, so two shells
    // pooled together must not share one.
    if (forPool)
        for (const LiveTerminal* shell : m_prewarmedShells.value(key))
            taken << shell->ordinal();
    // One more than the panes there are, moved past any number a pane already shows: a
    // restored "Terminal 2" keeps its number after "Terminal" closed, and no second pane
    // takes it.
    int ordinal = panes + 1;
    while (taken.contains(ordinal))
        ++ordinal;
    return ordinal;
}

LiveTerminal* SessionStore::openTerminal(CodingAgent agent, const Workspace& workspace,
                                         const std::optional<QString>& initialPrompt,
                                         const std::optional<QString>& workTitle, const std::optional<QUuid>& paneID,
                                         const std::optional<QString>& startingDirectory,
                                         const std::optional<TerminalContinuity>& continuity,
                                         const std::optional<int>& ordinal)
{
    const QString key = workspace.id();
    if (!paneID && agent == CodingAgent::shell && !initialPrompt) {
        if (LiveTerminal* shell = takePooledShell(key)) {
            installTerminalHooks(*shell);
            appendTerminal(std::unique_ptr<LiveTerminal>(shell));
            if (m_activePrewarmWorkspaceID == key)
                prewarm(workspace);
            return shell;
        }
    }
    if (!m_terminals)
        return nullptr;

    LiveTerminalLaunch launch;
    launch.agent = agent;
    launch.workspace = workspace;
    launch.initialPrompt = initialPrompt;
    launch.workTitle = workTitle;
    launch.ordinal = ordinal.value_or(nextOrdinal(key, agent));
    launch.id = paneID.value_or(QUuid::createUuid());
    launch.currentDirectory = startingDirectory;
    launch.resume = continuity;
    launch.completionEvents = &AgentRunEventBus::shared();
    launch.fontSize = storedTerminalFontSize();
    std::unique_ptr<LiveTerminal> terminal = m_terminals->make(launch);
    if (!terminal)
        return nullptr;
    installTerminalHooks(*terminal);
    return appendTerminal(std::move(terminal));
}

QList<LiveTerminal*> SessionStore::openTerminalsInNewTab(const QList<LaunchEntry>& entries, const Workspace& workspace)
{
    // Checked before anything starts: a tab that cannot be built would leave every terminal
    // running without a pane to show it.
    if (!PaneNode::gridHolds(entries.size()))
        return {};
    QList<LiveTerminal*> opened;
    opened.reserve(entries.size());
    QList<CodingAgent> agents;
    for (const LaunchEntry& entry : entries)
        if (LiveTerminal* terminal = openTerminal(entry.agent, workspace, entry.prompt, entry.workTitle)) {
            opened << terminal;
            agents << entry.agent;
        }
    if (opened.isEmpty())
        return opened;

    QList<QUuid> ids;
    ids.reserve(opened.size());
    for (LiveTerminal* terminal : std::as_const(opened))
        ids << terminal->id();
    const QString key = workspace.id();
    mutateLedger([&](TabLedger& ledger) { ledger.addTabWithSessions(key, ids); });

    for (LiveTerminal* terminal : std::as_const(opened))
        openWebSurface(*terminal, workspace);
    for (const CodingAgent& agent : std::as_const(agents))
        trackPaneOpened(PaneKind::terminal, agent);
    return opened;
}

void SessionStore::place(const Workspace& workspace, SplitAxis axis, const QUuid& paneID)
{
    const QString key = workspace.id();
    mutateLedger([&](TabLedger& ledger) { ledger.insertSession(key, axis, paneID); });
}

ThreadSession* SessionStore::openThread(SplitAxis axis, const Workspace& workspace, CodingAgent provider)
{
    auto* thread =
        new ThreadSession(workspace, QUuid::createUuid(), std::nullopt, provider, QString(), m_threadServices);
    thread->setOnFocus(focusPaneInTabHook(thread->id()));
    appendThread(thread);
    place(workspace, axis, thread->id());
    trackPaneOpened(PaneKind::thread, provider);
    return thread;
}

BrowserSession* SessionStore::restoreBrowser(const Workspace& workspace, const QUuid& paneID,
                                             const std::optional<QUrl>& address)
{
    auto* browser = new BrowserSession(workspace, paneID, address, m_browserServices);
    browser->setOnFocus(focusPaneInTabHook(paneID));
    browser->setOnOpenInNewPane([store = QPointer<SessionStore>(this), self = QPointer<BrowserSession>(browser),
                                 workspace](const QUrl& url) {
        if (store && self)
            store->openLinkInNewPane(*self, workspace, url);
    });
    return appendBrowser(browser);
}

void SessionStore::openLinkInNewPane(BrowserSession& browser, const Workspace& workspace, const QUrl& address)
{
    // The same rule a restored pane's address meets: a page opens web pages only.
    if (!isWebAddress(address))
        return;
    const QUuid browserID = browser.id();
    mutateLedger([&](TabLedger& ledger) { ledger.focusWithinActiveTab(browserID); });
    openBrowser(SplitAxis::vertical, workspace, address);
}

BrowserSession* SessionStore::openBrowser(SplitAxis axis, const Workspace& workspace, const std::optional<QUrl>& address)
{
    BrowserSession* browser = restoreBrowser(workspace, QUuid::createUuid(), address);
    place(workspace, axis, browser->id());
    trackPaneOpened(PaneKind::browser);
    return browser;
}

SimulatorSession* SessionStore::openSimulator(SplitAxis axis, const Workspace& workspace)
{
    SimulatorSession* simulator = attachSimulator(new SimulatorSession(workspace, QUuid::createUuid()));
    place(workspace, axis, simulator->id());
    simulator->attach();
    trackPaneOpened(PaneKind::simulator);
    return simulator;
}

FilesSession* SessionStore::openFiles(SplitAxis axis, const Workspace& workspace)
{
    FilesSession* files = appendFiles(new FilesSession(workspace, QUuid::createUuid(), {}, m_filesOpener));
    place(workspace, axis, files->id());
    files->reloadRoot();
    trackPaneOpened(PaneKind::files);
    return files;
}

CanvasSession* SessionStore::openCanvas(SplitAxis axis, const Workspace& workspace)
{
    CanvasSession* canvas = appendCanvas(new CanvasSession(workspace, QUuid::createUuid()));
    place(workspace, axis, canvas->id());
    trackPaneOpened(PaneKind::canvas);
    return canvas;
}

FilesSession* SessionStore::restoreFiles(const FilesPaneSnapshot& snapshot, const Workspace& workspace)
{
    FilesSession* files = appendFiles(new FilesSession(workspace, snapshot.id, {}, m_filesOpener));
    files->restore(snapshot);
    return files;
}

// --- The companion browser of an agent's web interface

void SessionStore::openWebSurface(LiveTerminal& terminal, const Workspace& workspace)
{
    const std::optional<QUrl> address = terminal.webURL();
    if (!address)
        return;
    const QUuid terminalID = terminal.id();
    const QString key = workspace.id();
    mutateLedger([&](TabLedger& ledger) { ledger.focus(terminalID); });
    BrowserSession* browser = restoreBrowser(workspace, QUuid::createUuid());
    browser->setTitle(terminal.agent().displayName());
    mutateLedger([&](TabLedger& ledger) {
        ledger.insertSession(key, SplitAxis::vertical, browser->id());
        ledger.focus(terminalID);
    });

    cancelWebSurfaceWait(terminalID);
    const QPointer<SessionStore> store(this);
    const QPointer<QObject> terminalAlive(terminal.sessionObject());
    const QPointer<BrowserSession> browserAlive(browser);
    // The wait is created before its callbacks can name it; they only ever run posted.
    auto self = std::make_shared<QPointer<WebSurfaceReadiness>>();
    auto* wait = new WebSurfaceReadiness(
        *address, m_webSurfaceClock.now() + m_webSurfaceTimeout, m_webSurfaceInterval,
        [store, self, terminalID, terminalAlive, browserAlive, url = *address] {
            if (store)
                store->webSurfaceAnswered(*self, terminalID, bool(terminalAlive), browserAlive, url);
        },
        [store, self, terminalID, terminalAlive] {
            if (store && terminalAlive && *self && store->m_webSurfaceWaits.value(terminalID) == *self)
                store->cancelWebSurfaceWait(terminalID);
        },
        m_webSurfaceClock, this);
    *self = wait;
    m_webSurfaceWaits.insert(terminalID, wait);
    wait->start();
}

void SessionStore::webSurfaceAnswered(WebSurfaceReadiness* wait, const QUuid& terminalID, bool terminalAlive,
                                      const QPointer<BrowserSession>& browser, const QUrl& address)
{
    // Only this wait's own entry goes: a later wait for the same terminal stays.
    if (terminalAlive && wait && m_webSurfaceWaits.value(terminalID) == wait)
        cancelWebSurfaceWait(terminalID);
    if (!browser)
        return;
    // A browser pane closed meanwhile may still be on its way out; its id says whether its
    // pane is still open.
    if (BrowserSession* open = browserSession(browser->id()); open && open == browser.data())
        open->load(address);
}

void SessionStore::cancelWebSurfaceWait(const QUuid& terminalID)
{
    WebSurfaceReadiness* wait = m_webSurfaceWaits.take(terminalID);
    if (!wait)
        return;
    wait->cancel();
    wait->deleteLater();
}

} // namespace qv
