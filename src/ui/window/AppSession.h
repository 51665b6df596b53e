#pragma once

#include "panes/browser/BrowserSession.h"
#include "panes/store/SessionPersistence.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AgentMessageRouter;
class AppNotificationStore;
class ApplicationActivity;
class NotificationResponseBroker;
class NotificationSoundPlaying;
class Preferences;
class SystemNotificationDelivering;
class AgentMindStore;
class AgentMindStoreInterface;
class AgentProfileStoreInterface;
class ChatStore;
class ChatStoreInterface;
class PluginConnectionStore;
class PromptLibraryStore;
class PluginGatewayHost;
class FilesOpener;
class LiveTerminalFactory;
class PaneStoreInterface;
class RoutineScheduler;
class RoutineStore;
class SessionStore;
class SessionStorePanes;
class WorkspaceStore;

// The signed-in application session that owns every app-wide store. A stand-in until those
// stores are assembled here: it numbers its instances, so the window can show that each
// sign-in builds a new one, owns the workspace store and the store of live pane sessions
// (each made on first use) and hands out the other stores it was given, none until they
// exist.
class AppSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(int serial READ serial CONSTANT)
public:
    // Stores made elsewhere (tests, until the session builds them itself); not owned.
    struct Stores {
        WorkspaceStore* workspaceStore = nullptr;
        PaneStoreInterface* paneStore = nullptr;
        AgentProfileStoreInterface* profileStore = nullptr;
        ChatStoreInterface* chatStore = nullptr;
        AgentMindStoreInterface* mindStore = nullptr;
        // Makes the terminal panes of the session's own store of live panes; without it
        // that store opens no terminal.
        std::shared_ptr<LiveTerminalFactory> terminals;
        // Where the session's own store keeps the window: "session.json" in the data
        // folder when unset; none in the flavour without a data folder.
        std::optional<QString> sessionSnapshotPath;
        // Saves and restores that store's window: the persistence controller when unset.
        SessionPersistenceFactory sessionPersistence;
        // Hands files panes' documents to the desktop's default application and file manager.
        std::shared_ptr<FilesOpener> filesOpener;
        // The web views of that store's browser panes; without them a browser pane shows
        // no page.
        BrowserServices browsers;
        // Given, else the session's own on "routines.json" in the data folder, built first.
        RoutineStore* routineStore = nullptr;
        // Given, else the application's shared router, taken on first use.
        AgentMessageRouter* messageRouter = nullptr;
        // Given, else the session's own on "notifications.json" in the data folder, built
        // second, with the client, bell and switches below (each unused when null).
        AppNotificationStore* notificationStore = nullptr;
        SystemNotificationDelivering* systemNotifications = nullptr;
        NotificationSoundPlaying* notificationSound = nullptr;
        Preferences* defaults = nullptr;
        // Banner clicks on their way to the window; without it none arrive.
        NotificationResponseBroker* notificationResponses = nullptr;
        // Brings the window to the front when a notification opened something.
        std::function<void()> activateApplication;
        // Whether the application is active; inactive throughout without it.
        ApplicationActivity* activity = nullptr;
        // The user's plugin connections: what agent turns may use, and whose disconnect
        // ends the gateway sessions holding the plugin. None: agent turns offer no plugins.
        PluginConnectionStore* pluginConnections = nullptr;
    };

    explicit AppSession(QObject* parent = nullptr);
    explicit AppSession(Stores stores, QObject* parent = nullptr);
    ~AppSession() override;

    int serial() const { return m_serial; }
    static int liveCount();
    static int builtCount();

    // The given store, else the session's own, loaded from the data folder on first use.
    WorkspaceStore& workspaceStore();
    // The given pane store, else the window's operations on the session's own store of live
    // pane sessions (made on first use).
    PaneStoreInterface* paneStore();
    // The session's own store of live panes, saving the window to its snapshot file.
    SessionStore& sessionStore();
    // The unsaved documents of the session's own panes, in reading order; none before that
    // store was made.
    QStringList unsavedDocumentNames() const;
    // Whether the window's panes live in the session's own store (no pane store was given).
    bool ownsPanes() const { return m_stores.paneStore == nullptr; }
    // The snapshot file of the session's own store; none without a data folder.
    static std::optional<QString> defaultSnapshotPath();
    // The given routine store, else the session's own; none without a data folder.
    RoutineStore* routineStore() const;
    // The one scheduler of the session's routines; none without a routine store. Idle until
    // the window arms it.
    RoutineScheduler* routineScheduler() const { return m_routineScheduler.get(); }
    // The given notification store, else the session's own; none without a data folder.
    AppNotificationStore* notificationStore() const;
    AgentProfileStoreInterface* profileStore() const { return m_stores.profileStore; }
    // The router of messages between agents: the given one, else the shared one.
    AgentMessageRouter& messageRouter();
    // The given store, else the window's view of the session's own chat store; none
    // without a data folder.
    ChatStoreInterface* chatStore();
    SystemNotificationDelivering* systemNotifications() const { return m_stores.systemNotifications; }
    // The bell the notification store rings; none rings nothing.
    NotificationSoundPlaying* notificationSound() const { return m_stores.notificationSound; }
    NotificationResponseBroker* notificationResponses() const { return m_stores.notificationResponses; }
    const std::function<void()>& activateApplication() const { return m_stores.activateApplication; }
    ApplicationActivity* activity() const { return m_stores.activity; }
    // The given store, else the window's view of the session's own mind store; none without
    // a data folder.
    AgentMindStoreInterface* mindStore();
    // The session's own store of the agents' home folders ("Agents" in the data folder), made
    // on first use; none without a data folder.
    AgentMindStore* agentMindStore();
    // The application's one plugin gateway, on a thread of its own from first use until the
    // session ends.
    PluginGatewayHost& pluginGateway();
    // The plugin connections the Plugins page shows and changes: the given store, else the
    // application's shared one, taken on first use.
    PluginConnectionStore& pluginConnections();
    // The user's saved prompts ("prompts.json" in the data folder), loaded on first use;
    // none without a data folder.
    PromptLibraryStore* promptStore();
    // The session's chat store in the data folder, made on first use: agent turns lease the
    // gateway, read the agents' minds and mail, and use the plugin connections. None without
    // a data folder. Shut down (its turns stopped, saved) when the session ends.
    ChatStore* chats();
    // The session's own chat store once made; none while the chats are a given store's.
    ChatStore* ownChats() const { return m_ownChats.get(); }

private:
    int m_serial;
    Stores m_stores;
    std::unique_ptr<RoutineStore> m_ownRoutineStore;
    std::unique_ptr<AppNotificationStore> m_ownNotificationStore;
    std::optional<QUuid> m_notificationFlushHook;
    std::unique_ptr<WorkspaceStore> m_ownWorkspaceStore;
    std::unique_ptr<SessionStore> m_ownSessionStore;
    std::unique_ptr<SessionStorePanes> m_ownPanes;
    std::unique_ptr<AgentMindStore> m_ownMindStore;
    std::unique_ptr<PromptLibraryStore> m_promptStore;
    std::unique_ptr<AgentMindStoreInterface> m_ownMindHomes;
    // Before the chat store, which must go first.
    std::unique_ptr<PluginGatewayHost> m_gatewayHost;
    std::unique_ptr<ChatStore> m_ownChats;
    std::unique_ptr<ChatStoreInterface> m_ownChatSummaries;
    // Released first: it reads the routine store and starts chats.
    std::unique_ptr<RoutineScheduler> m_routineScheduler;
};

} // namespace qv
