#pragma once

#include "app/workspaces/Workspace.h"
#include "panes/TabLedger.h"
#include "panes/browser/BrowserSession.h"
#include "panes/store/CanvasSession.h"
#include "panes/files/FilesSession.h"
#include "panes/PaneCloseOutcome.h"
#include "panes/SplitAxis.h"
#include "panes/store/FilesPaneSnapshot.h"
#include "panes/store/HandoffDraft.h"
#include "panes/store/LaunchEntry.h"
#include "panes/store/LiveTerminal.h"
#include "panes/store/LiveTerminalFactory.h"
#include "panes/store/SessionPersistence.h"
#include "panes/store/SimulatorSession.h"
#include "panes/store/ThreadSession.h"
#include "terminal/agents/WebSurfaceReadiness.h"
#include "terminal/session/AgentResumeTranscripts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// What a store is built with besides its snapshot file.
struct SessionStoreServices {
    // Makes the terminal pane sessions, prewarmed shells included. Without one the store
    // keeps no prewarmed shells.
    std::shared_ptr<LiveTerminalFactory> terminals;
    // Makes the persistence controller when the store has a snapshot file.
    SessionPersistenceFactory persistence;
    // The home folder under which the agent tools keep their transcripts; the current
    // user's when empty.
    QString homeFolder;
    // How long a terminal's companion browser waits for the agent's web interface, how
    // often it asks, and on which clock (the continuous one when unset).
    std::chrono::milliseconds webSurfaceTimeout = WebSurfaceReadiness::kPaneTimeout;
    std::chrono::milliseconds webSurfaceInterval = WebSurfaceReadiness::kPaneInterval;
    std::optional<WebSurfaceReadiness::Clock> webSurfaceClock;
    // Ends, at quit, every stopped process group still awaiting its SIGKILL; the process-wide
    // record's settle with its shared grace when unset.
    std::function<void()> settleStoppedProcesses;
    // Hands files panes' documents to the desktop (default application, file manager);
    // opening externally and revealing do nothing without one.
    std::shared_ptr<FilesOpener> filesOpener;
    // What new thread panes reach outside themselves; the standard set when unset.
    std::shared_ptr<const ThreadSessionServices> threads;
    // The web views of browser panes and the desktop they hand addresses to. Without a web
    // view maker a browser pane keeps what it was asked to load and shows nothing.
    BrowserServices browsers;
};

// The one store of every live pane session of the window: the terminal, browser, thread,
// simulator, files and canvas sessions, the tab ledger that arranges them, a pending
// hand-off draft, the persistence controller, the prewarmed plain shells and the pending
// waits for agents' local web interfaces. Every view that shows panes observes it; every
// operation that opens, moves or closes a pane goes through it. Main thread only.
//
// Published fields (the six lists, `ledger`, `handoffDraft`): every write announces itself
// with `willChange()` before it takes effect, whether or not it changes anything, and then
// emits the field's own change signal for the views. The persistence controller turns each
// announcement into a debounced snapshot save, so nothing here saves by itself. The other
// fields (the persistence controller, the prewarm pool and mark, the web-surface waits)
// never announce anything.
//
// The lists own their sessions: a session leaves its list only through a removal, which
// tears it down first. Hooks the store installs on a session hold the store and the session
// weakly and do nothing once either is gone.
//
// A pane id meant to name one pane may be carried by several sessions after a damaged
// restore. `occupantsByID` reports such ids as duplicates, and every operation on one pane
// treats a duplicate id as naming no pane. Lookups take the first match in list order; an
// unknown id changes nothing.
class SessionStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> sessions READ sessionObjects NOTIFY sessionsChanged)
    Q_PROPERTY(QList<QObject*> browsers READ browserObjects NOTIFY browsersChanged)
    Q_PROPERTY(QList<QObject*> threads READ threadObjects NOTIFY threadsChanged)
    Q_PROPERTY(QList<QObject*> simulators READ simulatorObjects NOTIFY simulatorsChanged)
    Q_PROPERTY(QList<QObject*> filesPanes READ filesObjects NOTIFY filesPanesChanged)
    Q_PROPERTY(QList<QObject*> canvases READ canvasObjects NOTIFY canvasesChanged)
public:
    using Condition = std::function<bool(const PaneOccupant&)>;

    // The live panes by id, and the ids more than one pane carries (in neither's entry).
    struct LivePanes {
        QHash<QUuid, PaneOccupant*> byID;
        QSet<QUuid> duplicates;

        // The one pane with that id; none for an unknown or duplicate id.
        PaneOccupant* pane(const QUuid& id) const { return byID.value(id, nullptr); }
    };

    // Without a snapshot file the store works fully but saves and restores nothing. The
    // constructor starts nothing: no session, no shell, no observation.
    explicit SessionStore(std::optional<QString> snapshotPath = std::nullopt, SessionStoreServices services = {},
                          QObject* parent = nullptr);
    // Releasing the store stops nothing; closing every pane is the owner's call first.
    ~SessionStore() override;

    // --- Published fields
    const QList<LiveTerminal*>& sessions() const { return m_sessions; }
    const QList<BrowserSession*>& browsers() const { return m_browsers; }
    const QList<ThreadSession*>& threads() const { return m_threads; }
    const QList<SimulatorSession*>& simulators() const { return m_simulators; }
    const QList<FilesSession*>& filesPanes() const { return m_filesPanes; }
    const QList<CanvasSession*>& canvases() const { return m_canvases; }
    const TabLedger& ledger() const { return m_ledger; }
    const std::optional<HandoffDraft>& handoffDraft() const { return m_handoffDraft; }

    // Applies a ledger operation in place: announced even when it ends up changing nothing.
    void mutateLedger(const std::function<void(TabLedger&)>& mutation);
    void setHandoffDraft(std::optional<HandoffDraft> draft);

    // Appends a session to its list, which takes it over. The openers install hooks first;
    // a files session's snapshot changes are forwarded from here on.
    LiveTerminal* appendTerminal(std::unique_ptr<LiveTerminal> terminal);
    BrowserSession* appendBrowser(BrowserSession* browser);
    ThreadSession* appendThread(ThreadSession* thread);
    FilesSession* appendFiles(FilesSession* files);
    CanvasSession* appendCanvas(CanvasSession* canvas);
    // Installs the simulator's focus hook, appends it and answers it.
    SimulatorSession* attachSimulator(SimulatorSession* simulator);

    // --- Unpublished fields
    // None when the store was built without a snapshot file.
    SessionPersistence* sessionPersistence() const { return m_sessionPersistence.get(); }
    const QHash<QString, QList<LiveTerminal*>>& prewarmedShellsByWorkspace() const { return m_prewarmedShells; }
    const std::optional<QString>& activePrewarmWorkspaceID() const { return m_activePrewarmWorkspaceID; }
    // The main window clears the mark when its selection becomes empty.
    void setActivePrewarmWorkspaceID(std::optional<QString> key) { m_activePrewarmWorkspaceID = std::move(key); }
    // Pending waits for agents' local web interfaces, by the terminal pane that serves one.
    // The store is each wait's parent.
    QHash<QUuid, WebSurfaceReadiness*>& webSurfaceWaits() { return m_webSurfaceWaits; }

    // --- Hooks installed on child sessions
    // Announces a change on behalf of a child session; no field changes.
    void forwardChildChange();
    std::function<void()> forwardChildChangeHook();
    // Focuses the pane within its tab when that tab is its workspace's active tab.
    std::function<void()> focusPaneInTabHook(const QUuid& paneID);
    // A terminal pane's hooks: its focus, and its shell, activity, continuity, folder and
    // custom-title changes forwarded as changes of the store.
    void installTerminalHooks(LiveTerminal& terminal);

    // --- Lookups (none announces anything)
    LivePanes occupantsByID() const;
    // The tab's focused pane when it is live, else its first live pane in reading order.
    PaneOccupant* representativeOccupant(const PaneTab& tab) const;
    // The unsaved documents of the panes in the workspace's tabs (every tab when none is
    // named), in reading order: tab by tab, pane by pane.
    QStringList unsavedDocumentNames(const std::optional<QString>& workspaceID = std::nullopt) const;
    LiveTerminal* terminalSession(const QUuid& paneID) const;
    BrowserSession* browserSession(const QUuid& paneID) const;
    ThreadSession* threadSession(const QUuid& paneID) const;
    FilesSession* filesSession(const QUuid& paneID) const;
    QList<LiveTerminal*> terminalSessions(const Workspace& workspace) const;
    QList<BrowserSession*> browserSessions(const Workspace& workspace) const;
    QList<ThreadSession*> threadSessions(const Workspace& workspace) const;
    QList<SimulatorSession*> simulatorSessions(const Workspace& workspace) const;
    QList<FilesSession*> filesSessions(const Workspace& workspace) const;
    QList<CanvasSession*> canvasSessions(const Workspace& workspace) const;
    // The tab holding the pane has more than one pane; false when no tab holds it.
    bool isPaneInSplit(const QUuid& paneID) const;
    // The pane's tab belongs to the workspace and holds more than one pane.
    bool canMoveToNewTab(const QUuid& paneID, const Workspace& workspace) const;
    std::optional<QUuid> focusedPaneID(const Workspace& workspace) const;
    LiveTerminal* focusedTerminal(const Workspace& workspace) const;

    // Moves a live pane out of its tab into a new tab of the workspace; false for an
    // unknown or duplicate id and whenever the ledger refuses.
    bool moveToNewTab(const QUuid& paneID, const Workspace& workspace);

    // Whether a terminal pane can resume the agent tool's own conversation: only Claude
    // Code and Codex can, and only while the tool's transcript of it is still on disk.
    bool canResume(const TerminalContinuity& continuity) const;
    static bool canResume(const TerminalContinuity& continuity, const AgentResumeTranscripts& transcripts);

    // --- Opening panes
    // A terminal pane's session, registered but in no tab: the caller places it, opens its
    // web surface and records "pane_opened". A plain shell without a prompt or a fixed id is
    // taken from the workspace's pooled shells when there are any (one that has printed its
    // prompt first). Null only when the store was built without a terminal factory.
    LiveTerminal* openTerminal(CodingAgent agent, const Workspace& workspace,
                               const std::optional<QString>& initialPrompt = std::nullopt,
                               const std::optional<QString>& workTitle = std::nullopt,
                               const std::optional<QUuid>& paneID = std::nullopt,
                               const std::optional<QString>& startingDirectory = std::nullopt,
                               const std::optional<TerminalContinuity>& continuity = std::nullopt,
                               const std::optional<int>& ordinal = std::nullopt);
    // One terminal per entry, placed together in one new active tab focused on the first,
    // with their web surfaces and one "pane_opened" each. Nothing for no entries.
    QList<LiveTerminal*> openTerminalsInNewTab(const QList<LaunchEntry>& entries, const Workspace& workspace);
    // The other kinds open placed beside the workspace's focused pane (a new tab when it has
    // none) and record "pane_opened".
    ThreadSession* openThread(SplitAxis axis, const Workspace& workspace, CodingAgent provider);
    BrowserSession* openBrowser(SplitAxis axis, const Workspace& workspace, const std::optional<QUrl>& address = std::nullopt);
    SimulatorSession* openSimulator(SplitAxis axis, const Workspace& workspace);
    FilesSession* openFiles(SplitAxis axis, const Workspace& workspace);
    CanvasSession* openCanvas(SplitAxis axis, const Workspace& workspace);
    // Gives a captured conversation to another agent beside the source pane (where new panes
    // go when that pane is gone), with the packet as its first prompt: a thread pane whose
    // first turn carries it for agents with a chat engine, else a terminal pane titled
    // "Handoff from <source>" that launches the agent with it.
    void performHandoff(const QString& packet, const HandoffDraft& draft, CodingAgent destination,
                        const Workspace& workspace);
    // The browser builder shared with restoring: registered with its hooks, not placed.
    BrowserSession* restoreBrowser(const Workspace& workspace, const QUuid& paneID,
                                   const std::optional<QUrl>& address = std::nullopt);
    // For an agent that serves a web interface: a blank browser pane titled with the agent's
    // name beside the terminal (which keeps the focus), loaded once the interface answers.
    void openWebSurface(LiveTerminal& terminal, const Workspace& workspace);
    // A browser's "open in new pane": a browser on the address beside it.
    void openLinkInNewPane(BrowserSession& browser, const Workspace& workspace, const QUrl& address);

    // --- Restoring panes (registered, not placed, no "pane_opened")
    FilesSession* restoreFiles(const FilesPaneSnapshot& snapshot, const Workspace& workspace);

    // --- Closing panes
    // Closes one live pane without asking: records "pane_closed", cancels its web-surface
    // wait, tears it down and removes its leaf. Nothing for an unknown or duplicate id.
    void closePane(const QUuid& paneID);
    // Closes the pane unless it holds unsaved documents, which asks for a confirmation.
    PaneCloseOutcome requestClose(const QUuid& paneID);
    // Closes a confirmed pane, unless what needs confirming changed since.
    PaneCloseOutcome confirmClose(const PaneCloseRequest& request);
    // Tears down every listed session and pooled shell; the lists and tabs stay as they are
    // and nothing is announced. `immediate` is the quit: every terminal's groups get SIGHUP
    // and SIGTERM together, then one shared short grace, then SIGKILL for what is left, all
    // before this returns. Otherwise each group gets its normal grace after the return.
    void closeAll(bool immediate);

    // --- Removing panes
    // Tears down every pane of every kind for which the condition holds and drops it. Each
    // of the six lists is written back once, announced whether or not anything went.
    void removeSessions(const Condition& goes);
    // Tears down and drops the panes of a closed tab; the caller took the tab out of the
    // ledger. Unknown ids are ignored.
    void closeTab(const QSet<QUuid>& paneIDs);
    // Everything of a workspace being removed: its panes of every kind, its tabs and active
    // tab, its prewarmed shells, and the prewarm mark when it was this workspace.
    void closeWorkspace(const Workspace& workspace);

    // --- Prewarmed shells (at most two, for the one prewarm workspace)
    // Makes the workspace the prewarm workspace (discarding every other pool) and makes
    // sure it has its shells.
    void activatePrewarm(const Workspace& workspace);
    // One more shell for the workspace when the policy allows: only the prewarm workspace,
    // at most two, and the second only after the first has printed.
    void prewarm(const Workspace& workspace);
    // Tears down and drops the pools of every workspace but `keep` (all when none). The
    // prewarm mark stays.
    void discardPrewarmedShells(const std::optional<QString>& keep = std::nullopt);

    QList<QObject*> sessionObjects() const;
    QList<QObject*> browserObjects() const;
    QList<QObject*> threadObjects() const;
    QList<QObject*> simulatorObjects() const;
    QList<QObject*> filesObjects() const;
    QList<QObject*> canvasObjects() const;

signals:
    // Before every write of a published field, and for every forwarded child change.
    void willChange();
    void sessionsChanged();
    void browsersChanged();
    void threadsChanged();
    void simulatorsChanged();
    void filesPanesChanged();
    void canvasesChanged();
    void ledgerChanged();
    void handoffDraftChanged();

private:
    template <typename Session, typename TearDown>
    void rewriteList(QList<Session*>& list, void (SessionStore::*changed)(), const Condition& goes, TearDown tearDown);
    template <typename Session>
    Session* appendTo(QList<Session*>& list, void (SessionStore::*changed)(), Session* session);
    void replenishPrewarm(const QUuid& shellID, const QString& key, const Workspace& workspace);
    LiveTerminal* takePooledShell(const QString& key);
    // The number a new pane of the agent gets in the workspace; for a pooled shell, also past
    // the numbers of the shells pooled before it.
    int nextOrdinal(const QString& key, CodingAgent agent, bool forPool = false) const;
    void place(const Workspace& workspace, SplitAxis axis, const QUuid& paneID);
    void cancelWebSurfaceWait(const QUuid& terminalID);
    void webSurfaceAnswered(WebSurfaceReadiness* wait, const QUuid& terminalID, bool terminalAlive,
                            const QPointer<BrowserSession>& browser, const QUrl& address);
    static void dispose(LiveTerminal* terminal);
    static void dispose(QObject* session);
    static void tearDown(LiveTerminal* terminal);
    static void tearDown(BrowserSession* browser);
    static void tearDown(ThreadSession* thread);
    static void tearDown(SimulatorSession* simulator);
    static void tearDown(FilesSession* files);
    static void tearDown(CanvasSession* canvas);

    QList<LiveTerminal*> m_sessions;
    QList<BrowserSession*> m_browsers;
    QList<ThreadSession*> m_threads;
    QList<SimulatorSession*> m_simulators;
    QList<FilesSession*> m_filesPanes;
    QList<CanvasSession*> m_canvases;
    TabLedger m_ledger;
    std::optional<HandoffDraft> m_handoffDraft;
    std::unique_ptr<SessionPersistence> m_sessionPersistence;
    QHash<QString, QList<LiveTerminal*>> m_prewarmedShells;
    std::optional<QString> m_activePrewarmWorkspaceID;
    QHash<QUuid, WebSurfaceReadiness*> m_webSurfaceWaits;

    std::shared_ptr<LiveTerminalFactory> m_terminals;
    BrowserServices m_browserServices;
    AgentResumeTranscripts m_transcripts;
    std::chrono::milliseconds m_webSurfaceTimeout;
    std::chrono::milliseconds m_webSurfaceInterval;
    WebSurfaceReadiness::Clock m_webSurfaceClock;
    std::function<void()> m_settleStoppedProcesses;
    std::shared_ptr<FilesOpener> m_filesOpener;
    std::shared_ptr<const ThreadSessionServices> m_threadServices;
    // Held from construction until everything is closed: see closeAll.
    bool m_holdsQuitSettle = true;
};

} // namespace qv
