/*
 * Assembles the application's stores for one session, preferring those passed in and making its
 * own otherwise. The constructor builds the routine store, its scheduler and the notification
 * store; the others are made by their accessors on first call, which pull in what they depend on:
 * chatStore() leads to chats(), which leads to pluginGateway() and agentMindStore(). Stores kept
 * in the data folder are null when there is none. Teardown order matters, because the chats use
 * the gateway and the scheduler uses both routines and chats.
 */
#include "ui/window/AppSession.h"

#include "agents/messaging/AgentMessageRouter.h"
#include "agents/mind/AgentMindStore.h"
#include "agents/skills/SkillLibrary.h"
#include "agents/turns/AgentTurnNeighbours.h"
#include "app/shell/AppDelegate.h"
#include "app/workspaces/WorkspaceStore.h"
#include "automation/RoutineScheduler.h"
#include "automation/RoutineStore.h"
#include "base/AppFlavor.h"
#include "chat/ChatStore.h"
#include "chat/ComposerDraftStore.h"
#include "notifications/AppNotificationStore.h"
#include "panes/store/SessionStore.h"
#include "plugins/DefaultPluginUpstreamFactory.h"
#include "plugins/PluginConnectionStore.h"
#include "prompts/PromptLibraryStore.h"
#include "plugins/gateway/PluginGatewayHost.h"
#include "plugins/vendors/GoogleAdsTokenStore.h"
#include "session/persistence/SessionPersistenceController.h"
#include "ui/window/content/AgentMindStoreHomes.h"
#include "ui/window/content/ChatStoreSummaries.h"
#include "ui/window/content/SessionStorePanes.h"

#include <QPointer>

namespace qv {

namespace {
// g_live falls again when a session is destroyed, while g_built only grows and gives each session
// its serial, starting at 1.
int g_live = 0;
int g_built = 0;
} // namespace

AppSession::AppSession(QObject* parent)
    : AppSession(Stores{}, parent)
{
}

AppSession::AppSession(Stores stores, QObject* parent)
    : QObject(parent), m_serial(++g_built), m_stores(stores)
{
    ++g_live;
    // The routines come first: the stores built after them may read them.
    if (!m_stores.routineStore) {
        if (const auto path = RoutineStore::defaultPath())
            m_ownRoutineStore = std::make_unique<RoutineStore>(*path);
    }
    // Goes through the accessor, so a given store gets a scheduler just like the session's own.
    if (RoutineStore* routines = routineStore())
        m_routineScheduler = std::make_unique<RoutineScheduler>(*routines);
    if (!m_stores.notificationStore) {
        if (const auto folder = AppNotificationStore::defaultFolder()) {
            m_ownNotificationStore = std::make_unique<AppNotificationStore>(
                *folder, AppNotificationStoreServices{m_stores.systemNotifications, m_stores.notificationSound,
                                                      m_stores.defaults, {}, {}});
        }
    }
    // What arrived just before quitting reaches the disk before anything else stops.
    if (AppNotificationStore* store = notificationStore()) {
        // The hook can outlast a store the session was given and does not own, so it holds a
        // guarded pointer.
        QPointer<AppNotificationStore> weak(store);
        m_notificationFlushHook = AppDelegate::addFirstTerminationHook([weak] {
            if (weak)
                weak->flush();
        });
    }
}

AppSession::~AppSession()
{
    // The scheduler goes first because it can start chats, then the chats are shut down and
    // released while the gateway they lease still exists.
    m_routineScheduler.reset();
    AppDelegate::removeTerminationHook(m_notificationFlushHook);
    if (m_ownChats) {
        m_ownChats->shutDown();
        m_ownChats.reset();
    }
    // The revoker was set only if a gateway was built. It is emptied before the gateway goes,
    // since the connection store is not owned here and can outlive this session.
    if (m_gatewayHost)
        pluginConnections().setPluginRevoker({});
    m_gatewayHost.reset();
    --g_live;
}

AppNotificationStore* AppSession::notificationStore() const
{
    return m_stores.notificationStore ? m_stores.notificationStore : m_ownNotificationStore.get();
}

int AppSession::liveCount()
{
    return g_live;
}

int AppSession::builtCount()
{
    return g_built;
}

AgentMessageRouter& AppSession::messageRouter()
{
    // The shared router is remembered in m_stores, so later calls return the same one.
    if (!m_stores.messageRouter)
        m_stores.messageRouter = &AgentMessageRouter::shared();
    return *m_stores.messageRouter;
}

RoutineStore* AppSession::routineStore() const
{
    return m_stores.routineStore ? m_stores.routineStore : m_ownRoutineStore.get();
}

WorkspaceStore& AppSession::workspaceStore()
{
    if (m_stores.workspaceStore)
        return *m_stores.workspaceStore;
    if (!m_ownWorkspaceStore)
        m_ownWorkspaceStore = std::make_unique<WorkspaceStore>();
    return *m_ownWorkspaceStore;
}

} // namespace qv

namespace qv {

QStringList AppSession::unsavedDocumentNames() const
{
    // Reads the member instead of calling sessionStore(), so that asking for names does not create
    // the store.
    return m_ownSessionStore ? m_ownSessionStore->unsavedDocumentNames() : QStringList();
}

SessionStore& AppSession::sessionStore()
{
    if (!m_ownSessionStore) {
        SessionStoreServices services{m_stores.terminals,
                                      m_stores.sessionPersistence ? m_stores.sessionPersistence
                                                                  : SessionPersistenceController::factory(),
                                      {}};
        services.filesOpener = m_stores.filesOpener;
        services.browsers = m_stores.browsers;
        // A given path wins over the default. With neither, the store is built with no path at
        // all.
        const std::optional<QString> path =
            m_stores.sessionSnapshotPath ? m_stores.sessionSnapshotPath : defaultSnapshotPath();
        m_ownSessionStore = std::make_unique<SessionStore>(path, std::move(services));
    }
    return *m_ownSessionStore;
}

std::optional<QString> AppSession::defaultSnapshotPath()
{
    const auto folder = AppFlavor::current().supportDirectory();
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/session.json");
}

PaneStoreInterface* AppSession::paneStore()
{
    if (m_stores.paneStore)
        return m_stores.paneStore;
    // The adapter works on sessionStore(), which this call creates if needed. It is declared after
    // that store, so it is destroyed before it.
    if (!m_ownPanes)
        m_ownPanes = std::make_unique<SessionStorePanes>(sessionStore());
    return m_ownPanes.get();
}

AgentMindStore* AppSession::agentMindStore()
{
    if (!m_ownMindStore) {
        const auto folder = AppFlavor::current().supportDirectory();
        // Nothing is remembered on this path, so the next call tries again.
        if (!folder)
            return nullptr;
        m_ownMindStore = std::make_unique<AgentMindStore>(*folder + QStringLiteral("/Agents"),
                                                           std::make_shared<BundledStarterSkillTexts>());
    }
    return m_ownMindStore.get();
}

PromptLibraryStore* AppSession::promptStore()
{
    if (!m_promptStore) {
        const auto folder = AppFlavor::current().supportDirectory();
        if (!folder)
            return nullptr;
        m_promptStore = std::make_unique<PromptLibraryStore>(QUrl::fromLocalFile(*folder + QStringLiteral("/prompts.json")));
    }
    return m_promptStore.get();
}

PluginConnectionStore& AppSession::pluginConnections()
{
    return m_stores.pluginConnections ? *m_stores.pluginConnections : PluginConnectionStore::shared();
}

AgentMindStoreInterface* AppSession::mindStore()
{
    // A given store replaces only this interface; agentMindStore() still returns the session's
    // own, and that is the one chats() uses.
    if (m_stores.mindStore)
        return m_stores.mindStore;
    if (!m_ownMindHomes) {
        AgentMindStore* store = agentMindStore();
        if (!store)
            return nullptr;
        m_ownMindHomes = std::make_unique<AgentMindStoreHomes>(*store);
    }
    return m_ownMindHomes.get();
}

PluginGatewayHost& AppSession::pluginGateway()
{
    if (!m_gatewayHost) {
        // Turns reach the plugins the Plugins page connected; a plugin disconnected there
        // ends every session that holds it. Google Ads calls take their tokens from the
        // application's one Google Ads token store.
        PluginConnectionStore& connections = pluginConnections();
        PluginGateway::Options options;
        options.upstreams = std::make_shared<DefaultPluginUpstreamFactory>(DefaultPluginUpstreamFactory::forApplication(
            connections, [] { return std::shared_ptr<GoogleAdsAccessTokenProviding>(GoogleAdsTokenStore::shared()); }));
        m_gatewayHost = std::make_unique<PluginGatewayHost>(std::move(options));
        // The connection store keeps this callback, so it holds the gateway by guarded pointer and
        // does nothing once the gateway is destroyed.
        const QPointer<PluginGateway> gateway(m_gatewayHost->gateway());
        connections.setPluginRevoker([gateway](const QString& pluginID) {
            if (gateway)
                gateway->revokePlugin(pluginID);
        });
#ifndef NDEBUG
        // The application's own store is now wired whole; a hook left empty would make a
        // plugin feature do nothing in silence, so a debug build refuses to go on.
        if (!m_stores.pluginConnections)
            if (const std::optional<QString> unset = connections.unsetOptions())
                qFatal("%s", qPrintable(*unset));
#endif
    }
    return *m_gatewayHost;
}

ChatStore* AppSession::chats()
{
    if (!m_ownChats) {
        // Checked before anything else is made, so without a data folder no gateway is started for
        // the chats.
        const auto folder = AppFlavor::current().supportDirectory();
        if (!folder)
            return nullptr;
        PluginGatewayHost& gateway = pluginGateway();
        ChatStore::Options options;
        options.gateway = gateway.leasing();
        options.minds = agentMindStore();
        options.router = &messageRouter();
        options.routines = routineStore();
        options.trackTurnCompleted = ChatStore::analyticsTurnTracker();
        // The neighbours get the same mind store, router and connections as the chat options and
        // the gateway, so all of them see the same agents and plugins.
        options.neighbours = std::make_shared<AgentTurnNeighbours>(agentMindStore(), &messageRouter(),
                                                                   &pluginConnections());
        // A thread holding unsent text or files is the user's work, never a blank draft.
        options.holdsComposerDraft = [](const QUuid& id) { return ComposerDraftStore::shared().drafts().contains(id); };
        options.removeComposerDraft = [](const QUuid& id) { ComposerDraftStore::shared().removeDraft(id); };
        m_ownChats = ChatStore::makeDefault(*folder, std::move(options));
        // Tells the chat store when the gateway ends a session, for example after a plugin is
        // revoked. Qt's default connection type runs the slot in the chat store's thread, even if
        // the signal comes from the gateway's, and drops the link when either object is destroyed.
        connect(gateway.gateway(), &PluginGateway::sessionEnded, m_ownChats.get(), &ChatStore::gatewaySessionEnded);
    }
    return m_ownChats.get();
}

ChatStoreInterface* AppSession::chatStore()
{
    if (m_stores.chatStore)
        return m_stores.chatStore;
    if (!m_ownChatSummaries) {
        // Reached only when no chat store was given, so a given one keeps this accessor from
        // building the session's own chats and their gateway.
        ChatStore* store = chats();
        if (!store)
            return nullptr;
        m_ownChatSummaries = std::make_unique<ChatStoreSummaries>(*store, m_stores.profileStore);
    }
    return m_ownChatSummaries.get();
}

} // namespace qv
