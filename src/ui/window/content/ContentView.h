#pragma once

#include "agents/pane/AgentSection.h"
#include "app/shell/AppDestination.h"
#include "panes/AgentEditorTarget.h"
#include "panes/PaneOverlay.h"
#include "ui/window/WorkMode.h"
#include "ui/window/content/AgentProfileSaveError.h"
#include "ui/window/content/AgentProfileSummary.h"
#include "ui/window/content/TerminalPaneSummary.h"
#include "app/workspaces/Workspace.h"
#include "notifications/AppNotificationDisplay.h"
#include "notifications/NotificationShellAttention.h"
#include "panes/PaneTab.h"
#include "base/Expected.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

class AgentAvailability;
class AgentMessageRouter;
class AgentProfile;
class AgentProfileEditor;
class AuthStore;
class ChatStore;
class RoutineScheduler;
class RoutineStore;
class AgentMindStoreInterface;
class AgentProfileStoreInterface;
class AppNotificationStore;
class AppSession;
class ChatStoreInterface;
class NewItemCommands;
class NewItemResponder;
class PaneStoreInterface;
class Preferences;
class WorkspaceStore;

// The signed-in window's navigation state and the operations that move it: the work mode,
// the route of the main area, the selected workspace, agent and chats, the overlay over the
// pane area and the File > New command. The QML content view binds to it and calls it;
// every behaviour is here, so tests drive it without a window.
//
// Six choices are stored settings and survive restarts ("qvone.appearance", "qvone.workMode",
// "qvone.selectedWorkspace", "qvone.selectedAgentProfile", "qvone.chatProvider",
// "qvone.fnOnboarded"); the rest is view state that starts over with each signed-in surface.
// Derived values (workMode, selectedWorkspace, selectedAgent) read the settings and the
// stores afresh on every call and never write the settings back.
//
// Animation: a change made inside an animation publishes `transition` ("workModeThumb" for
// mode switches, "appSpring" for selection changes) while its properties change, so the
// views' behaviours can pick the curve; with `reduceMotion` it stays empty.
//
// The stores it does not own may be missing while the session has none of them yet; the
// operations that need a missing store do nothing.
class ContentView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString workMode READ workModeName WRITE requestWorkMode NOTIFY workModeChanged)
    Q_PROPERTY(QString route READ routeName NOTIFY routeChanged)
    Q_PROPERTY(QString destination READ destinationName NOTIFY routeChanged)
    Q_PROPERTY(QString overlay READ overlayName NOTIFY overlayChanged)
    Q_PROPERTY(QString selectedWorkspaceID READ selectedWorkspaceID WRITE setSelectedWorkspaceID NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedAgentID READ selectedAgentID WRITE setSelectedAgentID NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedAgentThreadID READ selectedAgentThreadText NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedChatThreadID READ selectedChatThreadText NOTIFY selectionChanged)
    // The agent screen's section as its raw value; an unknown raw value is ignored.
    Q_PROPERTY(QString agentSection READ agentSectionRaw WRITE setAgentSectionRaw NOTIFY agentSectionChanged)
    Q_PROPERTY(bool isSidebarVisible READ isSidebarVisible NOTIFY sidebarChanged)
    Q_PROPERTY(bool showFnSetup READ showFnSetup WRITE setShowFnSetup NOTIFY sheetsChanged)
    // The deletion dialog: shown while an agent waits for confirmation, with its title; and
    // the notice it leaves when the deletion was refused or a step of it failed.
    Q_PROPERTY(bool deletionPending READ deletionPending NOTIFY sheetsChanged)
    Q_PROPERTY(QString deletionTitle READ deletionTitle NOTIFY sheetsChanged)
    Q_PROPERTY(QString deletionMessage READ deletionMessage CONSTANT)
    Q_PROPERTY(QString deletionNotice READ deletionNotice NOTIFY sheetsChanged)
    Q_PROPERTY(bool agentPaneMounted READ agentPaneMounted NOTIFY routeChanged)
    Q_PROPERTY(bool chatPaneMounted READ chatPaneMounted NOTIFY routeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QString transition READ transitionName NOTIFY transitionChanged)
    Q_PROPERTY(QString newItemTarget READ newItemTargetName NOTIFY newItemChanged)
    // The notification store the title bar's bell counts; null without one.
    Q_PROPERTY(QObject* notificationStore READ notificationStoreObject CONSTANT)
    Q_PROPERTY(QObject* pluginConnections READ pluginConnectionsObject CONSTANT)
    Q_PROPERTY(QObject* promptStore READ promptStoreObject CONSTANT)
    // The agent profile editor while the overlay shows it; null otherwise.
    Q_PROPERTY(QObject* agentEditor READ agentEditorObject NOTIFY agentEditorChanged)
    // The pane the code area shows full-size, bound by the pane area; empty for none.
    Q_PROPERTY(QString fullSizePaneID READ fullSizePaneText WRITE setFullSizePaneText NOTIFY shellChanged)
    Q_PROPERTY(bool tidyOffered READ tidyOffered NOTIFY shellChanged)
    Q_PROPERTY(bool canTidyPanes READ canTidyPanes NOTIFY shellChanged)
public:
    enum class Transition { none, workModeSwitch, selection };
    enum class NewItemTarget { terminal, chat };
    using AgentSection = ::qv::AgentSection;

    struct Environment {
        Preferences* defaults = nullptr;                 // the standard defaults when null
        WorkspaceStore* workspaces = nullptr;            // required
        PaneStoreInterface* panes = nullptr;
        AgentProfileStoreInterface* profiles = nullptr;
        ChatStoreInterface* chats = nullptr;
        AgentMindStoreInterface* minds = nullptr;
        // Whether the agent tool has a structured chat mode; Claude Code and Codex when unset.
        std::function<bool(CodingAgent)> hasChatEngine;
        NewItemCommands* newItem = nullptr;              // the shared command when null
        // Configured when the view appears, over the profile and chat stores.
        AgentMessageRouter* messageRouter = nullptr;
        AppNotificationStore* notifications = nullptr;
        // Brings the window to the front over other applications' windows.
        std::function<void()> activateApplication;
        // The session's routines and their scheduler, armed while the view is up.
        RoutineStore* routines = nullptr;
        RoutineScheduler* scheduler = nullptr;
        // The chat store scheduled runs start their chats in; without it they report "No runner.".
        ChatStore* liveChats = nullptr;
        // The window's panes as the session ends: the window is saved, and later every pane
        // closes, its process groups ended at once (a quit) or after a grace (the view
        // released without a quit). Each does nothing when unset.
        std::function<void()> flushWindow;
        std::function<void(bool immediately)> closePanes;
        // The plugin connections of the Plugins page, looked up when the page first asks;
        // none leaves every plugin disconnected there.
        std::function<QObject*()> pluginConnections;
        // The saved prompts of the Prompts page, looked up when the page first asks; none
        // without a data folder, and the page then stays the planned one.
        std::function<QObject*()> promptStore;
        // The account the agent editor drafts through (nobody signed in when null) and the
        // record of installed tools its engine chips read (the shared one when null).
        AuthStore* auth = nullptr;
        AgentAvailability* availability = nullptr;
    };

    // The session's stores, with the standard defaults.
    static Environment environmentOf(AppSession& session);
    explicit ContentView(AppSession& session, QObject* parent = nullptr);
    explicit ContentView(Environment environment, QObject* parent = nullptr);
    ~ContentView() override;

    // The window is shown (startSession): the routine scheduler learns who is busy and how
    // to start a routine, and is armed; the message router learns from the stores who is
    // busy, who the agents are, how to start a wake turn and whether messaging is on, and
    // follows the chat store's run events; one termination hook is registered that runs
    // shutDownSession. Releasing the view (tearDownSession) removes the hook, stops the
    // scheduler, saves the window, closes the panes with a grace before their groups are
    // killed, ends the chats and gives the router its unconfigured answers back, since it
    // outlives the stores it was asking. Signing out releases nothing: local work goes on
    // without an account.
    void didAppear();
    // The quit, in this order: the window saved, the scheduler and the router stopped, every
    // pane's process group ended at once, every chat turn ended and the chats saved.
    void shutDownSession();
    bool hasSessionHook() const { return m_sessionHook.has_value(); }
    // The Routines page's run now: the routine is switched on and made due now, then every
    // due routine fires at once (a busy agent's waits for a later wake). False, with the
    // store's sentence in its lastPersistenceError, when the routine could not be queued.
    bool runRoutineNow(const QUuid& routineID);
    // The Routines page hands over its model when it appears: it reads the routine store and
    // the agents, opens a last run as an agent chat and runs routines now through this view.
    Q_INVOKABLE void attachRoutinesPage(QObject* page);

    // Stored settings.
    QString appearanceRaw() const;
    bool fnOnboarded() const;
    void setFnOnboarded(bool onboarded);
    QString selectedWorkspaceID() const;
    void setSelectedWorkspaceID(const QString& path);
    QString workModeRaw() const;
    QString selectedAgentID() const;
    void setSelectedAgentID(const QString& id);
    QString chatProviderRaw() const;

    // Derived values.
    WorkMode workMode() const;
    QString workModeName() const { return rawValue(workMode()); }
    std::optional<Workspace> selectedWorkspace() const;
    std::optional<AgentProfileSummary> selectedAgent() const;

    // View state.
    AppRoute route() const { return m_route; }
    // The route binding of the sidebar and the destination rows.
    void setRoute(AppRoute route);
    AppRoute settingsReturnRoute() const { return m_settingsReturnRoute; }
    // Where leaving settings goes; the body records the route left for settings by any path.
    void setSettingsReturnRoute(AppRoute route) { m_settingsReturnRoute = route; }
    QString routeName() const;
    QString destinationName() const;
    const std::optional<PaneOverlay>& overlay() const { return m_overlay; }
    QString overlayName() const;
    std::optional<QUuid> selectedAgentThreadID() const { return m_selectedAgentThreadID; }
    std::optional<QUuid> selectedChatThreadID() const { return m_selectedChatThreadID; }
    // The defaults this view reads its selection and the new chats' provider from.
    Preferences& defaults() const { return *m_env.defaults; }
    QString selectedAgentThreadText() const;
    QString selectedChatThreadText() const;
    AgentSection agentSection() const { return m_agentSection; }
    void setAgentSection(AgentSection section);
    QString agentSectionRaw() const { return ::qv::agentSection::rawValue(m_agentSection); }
    void setAgentSectionRaw(const QString& raw);
    // The agent whose deletion waits for the user's confirmation.
    const std::optional<AgentProfileSummary>& deletingAgent() const { return m_deletingAgent; }
    void setDeletingAgent(std::optional<AgentProfileSummary> agent);
    bool deletionPending() const { return m_deletingAgent.has_value(); }
    QString deletionTitle() const;
    static QString deletionMessage();
    QString deletionNotice() const { return m_deletionNotice; }
    // The dialog's buttons: Delete deletes the waiting agent; Cancel, Escape or a click
    // outside only let it go.
    Q_INVOKABLE void confirmAgentDeletion();
    Q_INVOKABLE void cancelAgentDeletion() { setDeletingAgent(std::nullopt); }
    Q_INVOKABLE void dismissDeletionNotice();
    // The profile goes first and is saved; when that fails nothing else changes and the
    // notice is the store's sentence. Then, each step going on past a failed one: the
    // agent's chats are archived (their turns stopped), its home goes to the desktop trash,
    // its routines and its messages go, and a selection of it moves to the first agent
    // left. The notice names every step that failed. Terminal panes it started keep running.
    void deleteAgent(const QUuid& id);
    bool showFnSetup() const { return m_showFnSetup; }
    void setShowFnSetup(bool show);
    bool isSidebarVisible() const { return m_isSidebarVisible; }
    bool agentPaneMounted() const { return m_agentPaneMounted; }
    bool chatPaneMounted() const { return m_chatPaneMounted; }
    bool reduceMotion() const { return m_reduceMotion; }
    // The desktop's animation setting, bound by the view.
    void setReduceMotion(bool reduce);
    Transition transition() const { return m_transition; }
    QString transitionName() const;

    // Work mode and routes.
    // The user's switch, from the title bar's toggle; the current mode does nothing at all.
    void setWorkMode(WorkMode mode);
    // The toggle's binding: an unknown raw value is ignored.
    void requestWorkMode(const QString& raw);
    void applyWorkMode(WorkMode mode);
    // The stored mode was written by someone else.
    void workModeDidChangeExternally(const QString& oldRaw, const QString& newRaw);
    void modeDidSwitch(WorkMode mode);
    void snapRoute(WorkMode mode);
    void ensureChatDraft();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void showChatRoute();
    Q_INVOKABLE void leaveSettings();

    // Selections and agents.
    // A selection made elsewhere (the sidebar's rows), in the selection's spring.
    void animateSelection(const std::function<void()>& change) { withTransition(Transition::selection, change); }
    void selectAgentThread(const QUuid& agentID, const QUuid& threadID);
    void setSelectedAgentThreadID(std::optional<QUuid> id);
    void setSelectedChatThreadID(std::optional<QUuid> id);
    // The targets of notification routing: an agent's chat, a pane of a workspace.
    void openAgentChat(const QUuid& profileID, const QUuid& threadID);
    void openCodePane(const QString& workspacePath, const QUuid& sessionID);
    void newAgentChat(const AgentProfileSummary& agent);
    // Opens the agent's tool in a terminal in its home folder, in a tab of its own; the
    // pane, or none when there is no pane store or agent home to open it with.
    std::optional<TerminalPaneSummary> launchAgentInTerminal(const AgentProfileSummary& agent);
    // Saves first; running turns stop and threads follow the profile only once it is saved.
    // Turning scheduling off pauses the routines the agent made for itself; a pause that
    // could not be saved is reported with the routine store's sentence.
    Expected<Ok, AgentProfileSaveError> saveAgentProfile(const AgentProfileSummary& profile);
    // The same for every field of the profile: the agent settings' save.
    Expected<Ok, AgentProfileSaveError> saveAgentProfile(const AgentProfile& profile);
    void focusSession(const TerminalPaneSummary& session);
    void revealSession(const TerminalPaneSummary& session);

    // Overlays and the sidebar.
    Q_INVOKABLE void closeOverlay();
    void openAgentEditor(const AgentEditorTarget& target);
    // The editor's save: a new agent is made and selected, an edit goes through
    // saveAgentProfile; then the overlay closes. A refusal leaves the editor open.
    Expected<Ok, AgentProfileSaveError> saveAgentEditor(const AgentEditorTarget& target, const QString& name,
                                                        CodingAgent engine, const QString& brief);
    AgentProfileEditor* agentEditor() const { return m_agentEditor; }
    QObject* agentEditorObject() const;
    Q_INVOKABLE void openLaunchWizard(const QString& workspacePath);
    Q_INVOKABLE void showHandoff();
    Q_INVOKABLE void toggleSidebar();

    // Notifications: how a record is named, opening what it points at, and what the window
    // shows for the notification store to hold banners back.
    AppNotificationDisplay notificationDisplay(const AppNotificationRecord& record) const;
    // Marks the record read, then brings its pane or chat forward and the window to the
    // front; a record whose target is gone is only marked read.
    void openNotification(const AppNotificationRecord& record);
    Q_INVOKABLE void openNotificationWithID(const QString& recordID);
    NotificationShellAttention shellAttention() const;
    // The tab the code area shows: code mode, the workspace route, no overlay.
    std::optional<PaneTab> visibleCodeTab() const;
    AppNotificationStore* notificationStore() const { return m_env.notifications; }
    QObject* notificationStoreObject() const;
    QObject* pluginConnectionsObject() const;
    QObject* promptStoreObject() const;
    const std::optional<QUuid>& fullSizePaneID() const { return m_fullSizePaneID; }
    void setFullSizePaneID(const std::optional<QUuid>& id);
    QString fullSizePaneText() const;
    void setFullSizePaneText(const QString& id);
    // The title bar's tidy button: offered in the code area, enabled when the active tab of
    // the selected workspace has more than one pane.
    bool tidyOffered() const;
    bool canTidyPanes() const;
    Q_INVOKABLE void tidyPanes();
    // The store's tabs, panes or focus changed.
    void panesDidChange() { emit shellChanged(); }

    // File > New.
    std::optional<NewItemTarget> newItemTarget() const;
    QString newItemTargetName() const;
    QString newItemKey() const;
    void syncNewItemCommand();
    void performNewItem();

signals:
    void workModeChanged();
    void routeChanged();
    void overlayChanged();
    void selectionChanged();
    void sidebarChanged();
    void sheetsChanged();
    void agentSectionChanged();
    void reduceMotionChanged();
    void transitionChanged();
    void newItemChanged();
    void agentEditorChanged();
    // What the window shows may have changed: route, overlay, selection, tabs or focus.
    void shellChanged();

private:
    bool hasChatEngine(CodingAgent agent) const;
    QString textSetting(const char* key, const QString& fallback) const;
    void writeWorkModeRaw(const QString& raw);
    void defaultsDidChange(const QString& key);
    void setOverlay(std::optional<PaneOverlay> overlay);
    // Builds the editor for an agentEditor overlay (afresh for each target) and drops it
    // once the overlay shows something else.
    void syncAgentEditor();
    // Runs `change` inside an animation (none under reduce motion).
    void withTransition(Transition transition, const std::function<void()>& change);
    // Re-syncs File > New when what it depends on may have changed.
    void refreshNewItem();

    void startScheduler();
    // The window goes without a quit: the hook is removed, notifications are saved, and the
    // scheduler and the router stop and forget the stores. Once; never after the quit hook.
    void tearDownSession();
    // Pauses the enabled routines the agent made itself; the store's sentence when one fails.
    Expected<Ok, AgentProfileSaveError> saveAgentProfile(const AgentProfileSummary& profile,
                                                         const std::function<Expected<Ok, AgentProfileSaveError>()>& update);
    std::optional<QString> pauseAgentRoutines(const QUuid& agentID);

    Environment m_env;
    NewItemResponder* m_responder = nullptr;
    std::optional<QUuid> m_sessionHook;
    AppRoute m_route = AppRoute::make(AppRoute::workspace);
    AppRoute m_settingsReturnRoute = AppRoute::make(AppRoute::workspace);
    std::optional<PaneOverlay> m_overlay;
    std::optional<QUuid> m_selectedAgentThreadID;
    std::optional<QUuid> m_selectedChatThreadID;
    AgentSection m_agentSection = AgentSection::chats;
    std::optional<AgentProfileSummary> m_deletingAgent;
    QString m_deletionNotice;
    bool m_showFnSetup = false;
    bool m_isSidebarVisible = true;
    bool m_agentPaneMounted = false;
    bool m_chatPaneMounted = false;
    bool m_reduceMotion = false;
    Transition m_transition = Transition::none;
    // The stored mode as last seen, to give an outside write its old value.
    QString m_seenWorkModeRaw;
    bool m_writingWorkMode = false;
    QString m_newItemKey;
    std::optional<QUuid> m_fullSizePaneID;
    AgentProfileEditor* m_agentEditor = nullptr;
    std::optional<AgentEditorTarget> m_agentEditorTarget;
};

} // namespace qv
