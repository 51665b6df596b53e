/*
 * Builds the models behind a signed-in window and connects them to the session's stores and the
 * content view. The constructor's order matters: the agent pane comes before the body that takes
 * its pointer, the window's start runs once the body listens, and the chat pane is handed to the
 * finished body. Stores the session lacks are skipped, leaving the matching model null or its
 * counts at zero. Many connections and callbacks hold the content view or a store by reference or
 * raw pointer, so both must outlive this object.
 */
#include "SignedInContent.h"

#include "ContentBody.h"
#include "SettingsSurface.h"
#include "ContentViewNavigation.h"
#include "ContentWiring.h"
#include "ui/window/content/AgentProfileStoreInterface.h"
#include "ui/window/content/ContentView.h"

#include "chat/ChatModePaneModel.h"
#include "agents/chats/AgentChatModel.h"
#include "agents/messaging/AgentMessageRouter.h"
#include "agents/messaging/AgentMessageStore.h"
#include "agents/pane/AgentPaneModel.h"
#include "agents/settings/AgentSettingsDraft.h"
#include "chat/ChatStore.h"
#include "notifications/lifecycle/ApplicationActivity.h"
#include "notifications/lifecycle/NotificationLifecycle.h"
#include "panes/store/SessionStore.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/window/AppSession.h"
#include "ui/window/content/AgentMindStoreInterface.h"
#include "ui/window/content/AgentPaneWiring.h"
#include "ui/window/content/ChatStoreInterface.h"

namespace qv {

SignedInContent::SignedInContent(AppSession& session, ContentView& content, QObject* parent)
    : QObject(parent),
      m_navigation(std::make_unique<ContentViewNavigation>(content, session.workspaceStore(), &session.sessionStore()))
{
    // Must come before the environment is filled, as the body takes the agent pane's pointer from
    // it.
    startAgentPane(session, content);
    ContentBody::Environment environment;
    environment.navigation = m_navigation.get();
    environment.agentPane = m_agentPane.get();
    environment.workspaces = &session.workspaceStore();
    environment.panes = &session.sessionStore();
    environment.availability = &AgentAvailability::shared();
    m_body = std::make_unique<ContentBody>(environment);
    // Connected before the window's start below, so that route and selection changes made during
    // it reach the body.
    connect(m_navigation.get(), &ContentViewNavigation::changed, m_body.get(), &ContentBody::update);
    ContentWiring::prepareWindow(*m_navigation);
    content.didAppear();
    // An explicit update, because the start may have changed nothing and then no signal would have
    // brought the body up to date.
    m_body->update();
    startNotifications(session, content);
    // Needs m_body, which receives the chat pane at the end of the call.
    startChatPane(session, content);
    // The notch hooks, auth and credits are left unset here, so push-to-talk and Accessibility
    // read false and both objects read null on the settings page.
    SettingsSurface::Environment settings;
    settings.content = &content;
    settings.defaults = &content.defaults();
    settings.sound = session.notificationSound();
    m_settings = std::make_unique<SettingsSurface>(std::move(settings));
}

// Defined here because the conversion to QObject* needs the full type, which the header only
// declares.
QObject* SignedInContent::settingsObject() const
{
    return m_settings.get();
}

// Defaulted here, where the members' types are complete, as unique_ptr needs to delete them.
// Members go in reverse order of declaration: the body before the agent pane it points to, and
// that pane before its chats and settings draft.
SignedInContent::~SignedInContent() = default;

void SignedInContent::startAgentPane(AppSession& session, ContentView& content)
{
    AgentPaneModel::Environment environment;
    environment.minds = session.agentMindStore();
    // Without a mind store the base keeps the environment's own default.
    if (AgentMindStoreInterface* homes = session.mindStore())
        environment.homesBase = homes->base();
    environment.sessions = &session.sessionStore();
    environment.availability = &AgentAvailability::shared();
    ChatStoreInterface* chats = session.chatStore();
    // The pointer is captured by value and tested at each call, so a session without a chat store
    // counts 0 chats for each agent.
    environment.activeChatCount = [chats](const QUuid& id) { return chats ? chats->activeThreadCountForProfile(id) : 0; };
    // Made before the pane, whose environment carries a plain pointer to it; this object keeps the
    // ownership.
    m_agentSettings = std::make_unique<AgentSettingsDraft>(
        AgentSettingsDraft::Environment{&AgentAvailability::shared(), &session.pluginConnections()});
    wireAgentSettings(*m_agentSettings, content, session.profileStore(), &session.workspaceStore());
    environment.settings = m_agentSettings.get();
    m_agentPane = std::make_unique<AgentPaneModel>(std::move(environment));
    // The count above is a callback with no signal of its own, so a change in the session's
    // threads has to refresh the pane.
    if (ChatStore* store = session.ownChats())
        connect(store, &ChatStore::threadsChanged, m_agentPane.get(), &AgentPaneModel::refresh);
    wireAgentPane(*m_agentPane, content, session.profileStore());
    // The agents' and their messages' stores speak on the agents screen.
    AgentPaneModel* pane = m_agentPane.get();
    AgentProfileStoreInterface* agentStore = session.profileStore();
    AgentMessageStore* messages = &session.messageRouter().store();
    // Joins whichever notices exist with a space, the agent store's first. With neither, the
    // joined text is empty, which clears a notice shown earlier.
    const auto showStoreNotice = [pane, agentStore, messages] {
        QStringList parts;
        if (agentStore && !agentStore->storeNotice().isEmpty())
            parts << agentStore->storeNotice();
        if (messages->lastPersistenceError())
            parts << *messages->lastPersistenceError();
        pane->setStoreNotice(parts.join(QLatin1Char(' ')));
    };
    // Called once by hand, since the signals below tell only of later changes and a notice may
    // already stand. The pane is the context of both connections, so they end with it.
    showStoreNotice();
    if (agentStore)
        connect(agentStore, &AgentProfileStoreInterface::storeNoticeChanged, pane, showStoreNotice);
    connect(messages, &AgentMessageStore::lastPersistenceErrorChanged, pane, showStoreNotice);

    ChatStore* store = session.ownChats();
    // Without the session's own store the pane gets no chat model and m_agentChats stays null; the
    // notices above work all the same.
    if (!store)
        return;
    m_agentChats = std::make_unique<AgentChatModel>();
    AgentChatModel* agentChats = m_agentChats.get();
    agentChats->setChatStore(store);
    AgentProfileStoreInterface* profiles = session.profileStore();
    // The selected chat is the window's one value, bound both ways: whatever opens a chat
    // ("+", a notification, the Routines page) shows it here, and a chat the section picks
    // or repairs to is the one the window's attention rules read. The chat goes first, so
    // that a new agent's own chat is not repaired away to its newest.
    const auto followSelection = [agentChats, &content, profiles] {
        agentChats->setSelectedThreadID(content.selectedAgentThreadID());
        const std::optional<AgentProfileSummary> agent = content.selectedAgent();
        // The window knows only a summary of the agent, so the full profile is looked up by id. No
        // selected agent or no profile store clears the profile.
        agentChats->setProfile(agent && profiles ? profiles->agentProfile(agent->id) : std::nullopt);
    };
    followSelection();
    connect(&content, &ContentView::selectionChanged, agentChats, followSelection);
    // An edited profile keeps its id, so the selection does not move; this signal is what brings
    // the new contents into the chat model.
    if (profiles)
        connect(profiles, &AgentProfileStoreInterface::profilesChanged, agentChats, followSelection);
    connect(agentChats, &AgentChatModel::selectedThreadIDChanged, &content,
            [agentChats, &content] { content.setSelectedAgentThreadID(agentChats->selectedThreadID()); });
    // The first followSelection() ran before the connection above existed, so a chat it repaired
    // to is handed to the window by hand.
    content.setSelectedAgentThreadID(agentChats->selectedThreadID());
    m_agentPane->setChatModel(agentChats);
}

void SignedInContent::startNotifications(AppSession& session, ContentView& content)
{
    AppNotificationStore* store = session.notificationStore();
    if (!store)
        return;
    // May be null; the lifecycle then starts as inactive and no activity signal follows.
    ApplicationActivity* activity = session.activity();
    NotificationLifecycle::Services services;
    services.store = store;
    services.systemNotifications = session.systemNotifications();
    services.responses = session.notificationResponses();
    services.chatRunEvents = session.chatStore() ? session.chatStore()->agentRunEvents() : nullptr;
    // A callback rather than a value, so attention can be read as it stands when it is needed.
    services.attention = [&content] { return content.shellAttention(); };
    services.onOpen = [&content](const AppNotificationRecord& record) { content.openNotification(record); };
    // Only the state at the start; the connection below carries later changes.
    services.appIsActive = activity && activity->isActive();
    m_notifications = std::make_unique<NotificationLifecycle>(std::move(services));
    NotificationLifecycle* lifecycle = m_notifications.get();
    if (activity)
        connect(activity, &ApplicationActivity::activeChanged, lifecycle, &NotificationLifecycle::setAppActive);
    connect(&content, &ContentView::shellChanged, lifecycle, &NotificationLifecycle::attentionMayHaveChanged);
    // Tabs, focus and panes live in the session's store; each change is weighed by value.
    SessionStore& panes = session.sessionStore();
    // Direct connections run in the order they were made, so for each signal the lifecycle is told
    // before the content view.
    for (const auto change : {&SessionStore::ledgerChanged, &SessionStore::sessionsChanged, &SessionStore::threadsChanged}) {
        connect(&panes, change, lifecycle, &NotificationLifecycle::attentionMayHaveChanged);
        connect(&panes, change, &content, &ContentView::panesDidChange);
    }
}

void SignedInContent::startChatPane(AppSession& session, ContentView& content)
{
    // Only the session's own store: a given summary store has no turns to show.
    ChatStore* chats = session.ownChats();
    if (!chats)
        return;
    m_chatPane = std::make_unique<ChatModePaneModel>();
    ChatModePaneModel* pane = m_chatPane.get();
    // The view opens new general chats with the provider the pane remembers there.
    pane->setPreferences(&content.defaults());
    pane->setChatStore(chats);
    // Sets the chat already selected; the connection below only follows later moves. The selection
    // goes one way here, from window to pane, and the pane asks for a new chat through its own
    // signal.
    pane->setSelectedThreadID(content.selectedChatThreadID());
    connect(&content, &ContentView::selectionChanged, pane,
            [pane, &content] { pane->setSelectedThreadID(content.selectedChatThreadID()); });
    connect(pane, &ChatModePaneModel::newChatRequested, &content, &ContentView::ensureChatDraft);
    // Reached only with the session's own store; otherwise the body is never given a chat pane.
    m_body->setChatPane(pane);
}

QObject* SignedInContent::bodyObject() const
{
    return m_body.get();
}

} // namespace qv
