/*
 * Holds the window's state and turns user actions into calls on the stores. The work mode and the
 * selected workspace and agent live in Preferences, and their changes come back through
 * defaultsDidChange; the route, overlay and selected threads are members whose setters signal real
 * changes. didAppear connects the message router, scheduler and quit hook to this window, and
 * shutDownSession or tearDownSession ends that session. Changes that can affect File > New end in
 * refreshNewItem. The stores are borrowed and many may be null, so their users check first.
 */
#include "ui/window/content/ContentView.h"

#include "automation/RoutineCadence.h"
#include "agents/editor/AgentProfileEditor.h"

#include "agents/messaging/AgentMessageRouter.h"
#include "agents/messaging/AgentMessageStore.h"
#include "agents/messaging/AgentMessagingTools.h"
#include "agents/pane/AgentHomeWorkspace.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/NewItemResponder.h"
#include "app/shell/SelectionRestore.h"
#include "app/store/JSONCodec.h"
#include "app/workspaces/TildePath.h"
#include "app/workspaces/WorkspaceStore.h"
#include "automation/RoutineScheduler.h"
#include "automation/RoutineStore.h"
#include "automation/page/RoutinesPageModel.h"
#include "chat/ChatStore.h"
#include "notifications/AppNotificationStore.h"
#include "panes/store/SessionPersistence.h"
#include "panes/store/SessionStore.h"
#include "base/Preferences.h"
#include "plugins/PluginConnectionStore.h"
#include "telemetry/ModeSwitchTrace.h"
#include "telemetry/Perf.h"
#include "telemetry/analytics/Analytics.h"
#include "ui/kit/AppearanceMode.h"
#include "ui/window/AppSession.h"
#include "prompts/PromptLibraryStore.h"
#include "ui/window/content/AgentMindStoreInterface.h"
#include "ui/window/content/AgentProfileStoreInterface.h"
#include "ui/window/content/ChatStoreInterface.h"
#include "ui/window/content/ContentSettings.h"
#include "ui/window/content/PaneStoreInterface.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QTimeZone>

namespace qv {

namespace {

AppRoute modeRoute(WorkMode mode)
{
    switch (mode) {
    case WorkMode::agent: return AppRoute::make(AppRoute::agent);
    case WorkMode::code: return AppRoute::make(AppRoute::workspace);
    case WorkMode::chat: return AppRoute::make(AppRoute::chat);
    }
    return AppRoute::make(AppRoute::workspace);
}

// These are the routes a mode switch may replace. Destinations and settings are not among them, so
// they stay on screen while the mode changes.
bool isModeRoute(AppRoute route)
{
    return route.kind() == AppRoute::workspace || route.kind() == AppRoute::agent || route.kind() == AppRoute::chat;
}

QString optionalUuidText(const std::optional<QUuid>& id)
{
    return id ? uuidText(*id) : QString();
}

} // namespace

ContentView::Environment ContentView::environmentOf(AppSession& session)
{
    Environment env;
    env.workspaces = &session.workspaceStore();
    env.panes = session.paneStore();
    env.profiles = session.profileStore();
    env.chats = session.chatStore();
    env.minds = session.mindStore();
    env.messageRouter = &session.messageRouter();
    env.notifications = session.notificationStore();
    env.activateApplication = session.activateApplication();
    env.routines = session.routineStore();
    env.scheduler = session.routineScheduler();
    env.liveChats = session.ownChats();
    // For a session that does not own its panes both functions stay empty, and ending this window
    // then neither saves nor closes any panes.
    if (session.ownsPanes()) {
        SessionStore* panes = &session.sessionStore();
        env.flushWindow = [panes] {
            if (SessionPersistence* persistence = panes->sessionPersistence())
                persistence->flushNow(*panes);
        };
        env.closePanes = [panes](bool immediately) { panes->closeAll(immediately); };
    }
    // Both objects are asked for at each call through a captured reference, so the session must
    // outlive every use of these functions.
    env.pluginConnections = [&session]() -> QObject* { return &session.pluginConnections(); };
    env.promptStore = [&session]() -> QObject* { return session.promptStore(); };
    return env;
}

QObject* ContentView::promptStoreObject() const
{
    return m_env.promptStore ? m_env.promptStore() : nullptr;
}

QObject* ContentView::pluginConnectionsObject() const
{
    return m_env.pluginConnections ? m_env.pluginConnections() : nullptr;
}

ContentView::ContentView(AppSession& session, QObject* parent)
    : ContentView(environmentOf(session), parent)
{
}

ContentView::ContentView(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    // The workspace store is the one store that must be given. Preferences and the New command
    // fall back to the shared ones below, so later code uses both without a null check.
    Q_ASSERT(m_env.workspaces);
    if (!m_env.defaults)
        m_env.defaults = &Preferences::standard();
    if (!m_env.newItem)
        m_env.newItem = &NewItemCommands::shared();
    m_responder = &m_env.newItem->responder();
    // Read before the connection below is made, so the first outside change has a correct old
    // value to be compared with.
    m_seenWorkModeRaw = workModeRaw();

    connect(m_env.defaults, &Preferences::changed, this, &ContentView::defaultsDidChange);
    // The selected workspace is derived from the list, so a changed list can change the selection
    // without any write to the stored id.
    connect(m_env.workspaces, &WorkspaceStore::workspacesChanged, this, [this] {
        emit selectionChanged();
        refreshNewItem();
    });
    if (m_env.profiles) {
        connect(m_env.profiles, &AgentProfileStoreInterface::profilesChanged, this, [this] {
            emit selectionChanged();
            refreshNewItem();
        });
    }
    connect(m_env.newItem, &NewItemCommands::performRequested, this, &ContentView::performNewItem);
    // The starting key is stored and the command synced directly, which sets the menu item up
    // without emitting newItemChanged during construction.
    m_newItemKey = newItemKey();
    syncNewItemCommand();
    // Gives listeners one signal for any of these five changes. Sheets, the sidebar and the
    // transition are not part of it.
    for (const auto change : {&ContentView::routeChanged, &ContentView::overlayChanged, &ContentView::selectionChanged,
                              &ContentView::agentSectionChanged, &ContentView::workModeChanged})
        connect(this, change, this, &ContentView::shellChanged);
}

ContentView::~ContentView()
{
    // Must come first: it saves the window, closes its panes and clears the handlers that hold
    // pointers from this view's environment.
    tearDownSession();
    // Its close discards what it drafted on the service while the stores are still here.
    delete std::exchange(m_agentEditor, nullptr);
}

void ContentView::didAppear()
{
    // The hook doubles as the mark of a running session, so a second call does not connect the
    // router or start the scheduler again.
    if (m_sessionHook)
        return;
    startScheduler();
    if (AgentMessageRouter* router = m_env.messageRouter) {
        // The profile store is a QObject, so QPointer turns null when it is destroyed. The chat
        // store interface is not one: its plain pointer has to stay valid until tearDownSession
        // clears these handlers.
        QPointer<AgentProfileStoreInterface> profiles = m_env.profiles;
        ChatStoreInterface* chats = m_env.chats;
        Preferences* defaults = m_env.defaults;
        router->setIsAgentBusy([chats](const QUuid& id) { return chats && chats->activeThreadCountForProfile(id) > 0; });
        router->setProfileFor([profiles](const QUuid& id) -> std::optional<AgentProfile> {
            return profiles ? profiles->agentProfile(id) : std::nullopt;
        });
        router->setRosterProvider([profiles] { return profiles ? profiles->agentProfiles() : QList<AgentProfile>(); });
        router->setStartRun([chats](const AgentProfile& profile, const QList<AgentMessage>& mail) -> std::optional<QUuid> {
            return chats ? chats->startWakeTurn(profile, mail) : std::nullopt;
        });
        router->setFailureReason([chats](const QUuid& thread) { return chats ? chats->lastTurnFailure(thread) : std::nullopt; });
        router->setMessagingEnabled([defaults] { return agentMessagingEnabled(*defaults); });
        router->setWakeBlocker([](const AgentProfile& profile) { return wakeBlocker(profile.engine); });
        // Said once per run of failures, in every chat a waiting message came from.
        connect(router, &AgentMessageRouter::wakeFailed, this,
                [router, chats](const QUuid& agentID, const QString& name, const QString& reason) {
                    if (!chats)
                        return;
                    // Gives each origin thread one note however many of its messages wait.
                    // Messages from threads A, A and B make two notes, and a message without an
                    // origin thread makes none.
                    QSet<QUuid> noted;
                    for (const AgentMessage& message : router->store().pendingMessages(agentID)) {
                        if (message.originThreadID && !noted.contains(*message.originThreadID)) {
                            noted.insert(*message.originThreadID);
                            chats->addNote(*message.originThreadID, wakeFailureNote(name, reason));
                        }
                    }
                });
        if (chats) {
            if (AgentRunEventSubject* events = chats->agentRunEvents())
                router->observeRunEvents(*events);
        }
    }
    // Every step of the quit in one hook, so that their order is this view's to keep.
    m_sessionHook = AppDelegate::addTerminationHook([this] { shutDownSession(); });
}

void ContentView::startScheduler()
{
    RoutineScheduler* scheduler = m_env.scheduler;
    if (!scheduler)
        return;
    ChatStoreInterface* chats = m_env.chats;
    scheduler->isAgentBusy = [chats](const QUuid& id) { return chats && chats->activeThreadCountForProfile(id) > 0; };
    // The run handler needs the real chat store. Without one it is left unset here, and the
    // scheduler is still armed.
    if (ChatStore* live = m_env.liveChats) {
        QPointer<AgentProfileStoreInterface> profiles = m_env.profiles;
        QPointer<WorkspaceStore> workspaces = m_env.workspaces;
        QPointer<ChatStore> target = live;
        scheduler->run = [profiles, workspaces, target](const Routine& routine) {
            if (!target)
                return RoutineFireResult::failed(RoutineScheduler::kNoRunnerText);
            // The agent and the workspaces are read when the routine fires, so edits made since
            // the scheduler was armed count. An agent that is gone is passed as no profile.
            return RoutineScheduler::fire(routine, profiles ? profiles->agentProfile(routine.agentID) : std::nullopt,
                                          workspaces ? workspaces->workspaces() : QList<Workspace>(), *target);
        };
    }
    // Comes last, so the handlers above are in place before the scheduler can fire anything.
    scheduler->arm();
}

void ContentView::shutDownSession()
{
    // Resetting the hook first makes a later tearDownSession return at once, so the quit steps are
    // not repeated by the destructor. The window is then flushed before its panes close, as a
    // later save would no longer find them open.
    m_sessionHook.reset();
    if (m_env.flushWindow)
        m_env.flushWindow();
    if (m_env.scheduler)
        m_env.scheduler->stop();
    if (m_env.messageRouter)
        m_env.messageRouter->stop();
    // True closes the panes at once for the quit; tearDownSession passes false, which gives their
    // tools time to end.
    if (m_env.closePanes)
        m_env.closePanes(true);
    if (m_env.liveChats)
        m_env.liveChats->shutDown();
}

bool ContentView::runRoutineNow(const QUuid& routineID)
{
    if (!m_env.routines)
        return false;
    // One instant is used for both queueing and running, so the two calls cannot disagree about
    // the time. The result is true once the run is queued, even when there is no scheduler to
    // start it now.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!m_env.routines->queueRunNow(routineID, now))
        return false;
    if (m_env.scheduler)
        m_env.scheduler->runNow(now, QStringLiteral("manual"));
    return true;
}

void ContentView::attachRoutinesPage(QObject* object)
{
    auto* page = qobject_cast<RoutinesPageModel*>(object);
    if (!page)
        return;
    // The page keeps these callbacks and may outlive this view. Each one checks the pointer first
    // and then answers with an empty list or false, or does nothing.
    QPointer<ContentView> self(this);
    RoutinesPageModel::Host host;
    host.routines = m_env.routines;
    host.agents = [self] {
        QList<RoutineAgentChoice> agents;
        if (self && self->m_env.profiles)
            for (const AgentProfileSummary& profile : self->m_env.profiles->profiles())
                agents.append({profile.id, profile.name, profile.engine});
        return agents;
    };
    host.hasChatEngine = [self](CodingAgent agent) { return self && self->hasChatEngine(agent); };
    host.threadExists = [self](const QUuid& id) {
        return self && self->m_env.chats && self->m_env.chats->threadWithID(id).has_value();
    };
    host.openThread = [self](const QUuid& agentID, const QUuid& threadID) {
        if (self)
            self->selectAgentThread(agentID, threadID);
    };
    host.runNow = [self](const QUuid& routineID) {
        if (self)
            self->runRoutineNow(routineID);
    };
    page->setHost(std::move(host));
    // Attaching the same page twice must not refresh it twice per change. Qt can detect the
    // duplicate because the slot is a member function; Qt::UniqueConnection does not work with
    // lambdas.
    if (m_env.profiles)
        connect(m_env.profiles, &AgentProfileStoreInterface::profilesChanged, page, &RoutinesPageModel::refresh,
                Qt::UniqueConnection);
}

void ContentView::tearDownSession()
{
    // No hook means that the session never started or that the quit has already shut it down, so
    // there is nothing left to undo.
    if (!m_sessionHook)
        return;
    AppDelegate::removeTerminationHook(m_sessionHook);
    m_sessionHook.reset();
    if (m_env.notifications)
        m_env.notifications->flush();
    if (m_env.scheduler) {
        m_env.scheduler->stop();
        m_env.scheduler->isAgentBusy = {};
        m_env.scheduler->run = {};
    }
    // Nothing started from this window outlives it: its panes' tools get their grace and
    // its chat turns end, after the window is saved with them still in it.
    if (m_env.flushWindow)
        m_env.flushWindow();
    if (m_env.closePanes)
        m_env.closePanes(false);
    if (m_env.liveChats)
        m_env.liveChats->shutDown();
    // The router is the last part, as a missing one returns from the whole method. A new step for
    // anything else belongs above this line.
    AgentMessageRouter* router = m_env.messageRouter;
    if (!router)
        return;
    router->stop();
    // These handlers capture stores or preferences, so they are emptied before those can go away.
    // The wake blocker captures nothing and is left in place.
    router->setIsAgentBusy({});
    router->setProfileFor({});
    router->setRosterProvider({});
    router->setStartRun({});
    router->setFailureReason({});
    router->setMessagingEnabled({});
}

// MARK: stored settings

QString ContentView::textSetting(const char* key, const QString& fallback) const
{
    return m_env.defaults->textValue(QString::fromLatin1(key)).value_or(fallback);
}

QString ContentView::appearanceRaw() const
{
    return textSetting(kAppearanceKey, QStringLiteral("dark"));
}

bool ContentView::fnOnboarded() const
{
    return m_env.defaults->boolValue(QString::fromLatin1(kFnOnboardedKey)).value_or(false);
}

void ContentView::setFnOnboarded(bool onboarded)
{
    m_env.defaults->setBool(QString::fromLatin1(kFnOnboardedKey), onboarded);
}

QString ContentView::selectedWorkspaceID() const
{
    return textSetting(kSelectedWorkspaceKey, QString());
}

void ContentView::setSelectedWorkspaceID(const QString& path)
{
    // Emits nothing itself: the write comes back as a preference change, and defaultsDidChange
    // then signals the new selection. The agent's setter works the same way.
    if (path != selectedWorkspaceID())
        m_env.defaults->setText(QString::fromLatin1(kSelectedWorkspaceKey), path);
}

QString ContentView::workModeRaw() const
{
    return textSetting(kWorkModeKey, QStringLiteral("agent"));
}

QString ContentView::selectedAgentID() const
{
    return textSetting(kSelectedAgentProfileKey, QString());
}

void ContentView::setSelectedAgentID(const QString& id)
{
    if (id != selectedAgentID())
        m_env.defaults->setText(QString::fromLatin1(kSelectedAgentProfileKey), id);
}

QString ContentView::chatProviderRaw() const
{
    return textSetting(kChatProviderKey, QStringLiteral("claude"));
}

void ContentView::writeWorkModeRaw(const QString& raw)
{
    // Our own write is no outside change: the route is already taken care of by the caller.
    m_writingWorkMode = true;
    // The flag makes defaultsDidChange ignore this write, so the remembered text and the signal
    // are handled here by hand. The route is not touched, and callers that need another one set it
    // afterwards.
    m_env.defaults->setText(QString::fromLatin1(kWorkModeKey), raw);
    m_writingWorkMode = false;
    m_seenWorkModeRaw = raw;
    emit workModeChanged();
    refreshNewItem();
}

void ContentView::defaultsDidChange(const QString& key)
{
    if (key == QLatin1String(kWorkModeKey)) {
        if (m_writingWorkMode)
            return;
        const QString newRaw = workModeRaw();
        // Compares the raw texts, not the modes. A change from "flow" to "code" is signalled
        // although both mean code, and a window already on the workspace route stays there.
        const QString oldRaw = std::exchange(m_seenWorkModeRaw, newRaw);
        if (newRaw == oldRaw)
            return;
        emit workModeChanged();
        workModeDidChangeExternally(oldRaw, newRaw);
        refreshNewItem();
    } else if (key == QLatin1String(kSelectedWorkspaceKey) || key == QLatin1String(kSelectedAgentProfileKey)) {
        emit selectionChanged();
        refreshNewItem();
    }
}

// MARK: derived values

WorkMode ContentView::workMode() const
{
    return storedWorkMode(workModeRaw());
}

std::optional<Workspace> ContentView::selectedWorkspace() const
{
    return restoreSelectedWorkspace(m_env.workspaces, *m_env.defaults);
}

// Worked out at each call from the profile store and the stored id, so there is no cached agent to
// keep in step after an edit or a deletion.
std::optional<AgentProfileSummary> ContentView::selectedAgent() const
{
    return restoreSelectedAgentProfile(m_env.profiles, *m_env.defaults);
}

bool ContentView::hasChatEngine(CodingAgent agent) const
{
    // A given function decides alone. Otherwise just claude and codex count, and newAgentChat
    // sends agents on other engines to a terminal.
    if (m_env.hasChatEngine)
        return m_env.hasChatEngine(agent);
    return agent == CodingAgent::claude || agent == CodingAgent::codex;
}

// MARK: view state

void ContentView::setRoute(AppRoute route)
{
    if (route == m_route)
        return;
    m_route = route;
    // Raised before routeChanged, so listeners already see the pane as mounted. Leaving the route
    // does not lower it again.
    if (route.kind() == AppRoute::agent)
        m_agentPaneMounted = true;
    if (route.kind() == AppRoute::chat)
        m_chatPaneMounted = true;
    emit routeChanged();
    refreshNewItem();
}

QString ContentView::routeName() const
{
    switch (m_route.kind()) {
    case AppRoute::workspace: return QStringLiteral("workspace");
    case AppRoute::agent: return QStringLiteral("agent");
    case AppRoute::chat: return QStringLiteral("chat");
    case AppRoute::destination: return QStringLiteral("destination");
    case AppRoute::settings: return QStringLiteral("settings");
    }
    return {};
}

QString ContentView::destinationName() const
{
    const auto destination = m_route.destinationValue();
    return destination ? destination->rawValue() : QString();
}

QString ContentView::overlayName() const
{
    if (!m_overlay)
        return {};
    switch (m_overlay->overlay()) {
    case PaneOverlay::Case::agentEditor: return QStringLiteral("agentEditor");
    case PaneOverlay::Case::launchWizard: return QStringLiteral("launchWizard");
    case PaneOverlay::Case::handoff: return QStringLiteral("handoff");
    }
    return {};
}

void ContentView::setOverlay(std::optional<PaneOverlay> overlay)
{
    if (overlay == m_overlay)
        return;
    m_overlay = std::move(overlay);
    // The editor is brought in line before the signal, so a listener that reacts to the new
    // overlay finds the editor that belongs to it.
    syncAgentEditor();
    emit overlayChanged();
    refreshNewItem();
}

void ContentView::syncAgentEditor()
{
    std::optional<AgentEditorTarget> target;
    if (m_overlay && m_overlay->overlay() == PaneOverlay::Case::agentEditor)
        target = m_overlay->editorTarget();
    // An unchanged target keeps the present editor, and with it whatever has been typed into the
    // form.
    if (target == m_agentEditorTarget)
        return;
    m_agentEditorTarget = target;
    if (m_agentEditor) {
        // Later: the sheet may be closing from inside one of its own calls.
        m_agentEditor->deleteLater();
        m_agentEditor = nullptr;
    }
    // Stays empty for a new agent, whose target has no id. For an existing agent it carries the
    // name, engine and brief that fill the form.
    std::optional<AgentProfileEditor::Profile> editing;
    if (target && target->profileID()) {
        const std::optional<AgentProfileSummary> profile =
            m_env.profiles ? m_env.profiles->lookUpProfile(*target->profileID()) : std::nullopt;
        if (profile)
            editing = AgentProfileEditor::Profile{profile->name, profile->engine, profile->brief};
        else
            target.reset(); // an agent that is gone has nothing to edit
    }
    if (target) {
        AgentProfileEditor::Environment environment;
        environment.auth = m_env.auth;
        environment.availability = m_env.availability;
        // The callback captures its own copy, so a save goes to the agent this editor was opened
        // for even after the member target has changed.
        const AgentEditorTarget shown = *target;
        m_agentEditor = new AgentProfileEditor(
            editing,
            [this, shown](const QString& name, CodingAgent engine, const QString& brief) -> std::optional<QString> {
                const auto saved = saveAgentEditor(shown, name, engine, brief);
                // The editor expects the reverse of Expected: no value means saved, and a text is
                // the reason for the refusal.
                return saved ? std::nullopt : std::optional<QString>(saved.error().message());
            },
            [this] { closeOverlay(); }, std::move(environment), this);
    }
    emit agentEditorChanged();
}

QObject* ContentView::agentEditorObject() const
{
    return m_agentEditor;
}

Expected<Ok, AgentProfileSaveError> ContentView::saveAgentEditor(const AgentEditorTarget& target, const QString& name,
                                                                 CodingAgent engine, const QString& brief)
{
    if (!m_env.profiles)
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::unknownAgent, {}});
    if (const std::optional<QUuid>& id = target.profileID()) {
        // Fetched again at save time, so fields the form does not edit, such as
        // allowAgentScheduling, keep their stored values, and an agent deleted meanwhile is
        // refused.
        std::optional<AgentProfileSummary> profile = m_env.profiles->lookUpProfile(*id);
        if (!profile)
            return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::unknownAgent, {}});
        profile->name = name;
        profile->engine = engine;
        profile->brief = brief;
        // Returning here leaves the overlay open with the form in it. That also happens for
        // routinesNotPaused, where the edit is stored but its follow-up failed.
        if (Expected<Ok, AgentProfileSaveError> saved = saveAgentProfile(*profile); !saved)
            return saved;
    } else {
        // Goes straight to the store, without saveAgentProfile: a new agent has no running turns,
        // drafts or routines to bring in line.
        const Expected<AgentProfileSummary, AgentProfileSaveError> made = m_env.profiles->createProfile(name, engine, brief);
        if (!made)
            return unexpected(made.error());
        setSelectedAgentID(uuidText(made->id));
        setRoute(AppRoute::make(AppRoute::agent));
    }
    // This runs inside the editor's own save callback. Closing the overlay schedules the editor's
    // deletion for later, so the callback can still return into it.
    closeOverlay();
    return Ok{};
}

QString ContentView::selectedAgentThreadText() const
{
    return optionalUuidText(m_selectedAgentThreadID);
}

QString ContentView::selectedChatThreadText() const
{
    return optionalUuidText(m_selectedChatThreadID);
}

void ContentView::setSelectedAgentThreadID(std::optional<QUuid> id)
{
    if (id == m_selectedAgentThreadID)
        return;
    m_selectedAgentThreadID = id;
    emit selectionChanged();
}

void ContentView::setSelectedChatThreadID(std::optional<QUuid> id)
{
    if (id == m_selectedChatThreadID)
        return;
    m_selectedChatThreadID = id;
    emit selectionChanged();
}

void ContentView::setAgentSection(AgentSection section)
{
    if (section == m_agentSection)
        return;
    m_agentSection = section;
    emit agentSectionChanged();
}

void ContentView::setAgentSectionRaw(const QString& raw)
{
    // A text that names no section is ignored, and the current section stays.
    if (const std::optional<AgentSection> section = ::qv::agentSection::fromRawValue(raw))
        setAgentSection(*section);
}

void ContentView::setDeletingAgent(std::optional<AgentProfileSummary> agent)
{
    if (agent == m_deletingAgent)
        return;
    // Deletes nothing: an agent here asks for the confirmation, and no value withdraws it.
    m_deletingAgent = std::move(agent);
    emit sheetsChanged();
}

QString ContentView::deletionTitle() const
{
    if (!m_deletingAgent)
        return QStringLiteral("Delete agent?");
    return QStringLiteral("Delete \"%1\"?").arg(m_deletingAgent->name);
}

QString ContentView::deletionMessage()
{
    return QStringLiteral("Its chats, everything it remembered, and the skills it wrote go with it. "
                          "Sessions it already launched keep running.");
}

void ContentView::confirmAgentDeletion()
{
    if (m_deletingAgent)
        deleteAgent(m_deletingAgent->id);
}

void ContentView::dismissDeletionNotice()
{
    if (m_deletionNotice.isEmpty())
        return;
    m_deletionNotice.clear();
    emit sheetsChanged();
}

void ContentView::deleteAgent(const QUuid& id)
{
    // The name must be read before the profile is removed, as the final notice needs it. The
    // stored name wins over the one in the confirmation, which may be older.
    QString name = m_deletingAgent && m_deletingAgent->id == id ? m_deletingAgent->name : QString();
    if (m_env.profiles) {
        if (const std::optional<AgentProfileSummary> stored = m_env.profiles->lookUpProfile(id))
            name = stored->name;
    }
    // Each way out goes through here, so the confirmation is closed and the notice set with one
    // signal. An empty notice means that everything went well.
    const auto finish = [this](QString notice) {
        m_deletionNotice = std::move(notice);
        m_deletingAgent.reset();
        emit sheetsChanged();
    };
    // The profile first: an agent that cannot be removed keeps everything it has.
    if (!m_env.profiles)
        return finish(QStringLiteral("The agents are not loaded, so nothing was deleted."));
    if (std::optional<QString> refusal = m_env.profiles->removeProfile(id))
        return finish(*refusal);

    // From here the profile is gone and there is no way back, so a failed step is noted and the
    // next one still runs.
    QStringList failed;
    if (m_env.chats) {
        if (const int stayed = m_env.chats->archiveThreadsOfProfile(id); stayed > 0)
            failed << (stayed == 1 ? QStringLiteral("1 chat could not be archived")
                                   : QStringLiteral("%1 chats could not be archived").arg(stayed));
    }
    if (m_env.minds) {
        if (const std::optional<QString> left = m_env.minds->trashHome(id))
            failed << QStringLiteral("its memory and skills could not be moved to the trash and stay in %1").arg(*left);
    }
    if (m_env.routines && !m_env.routines->removeAllOfAgent(id)) {
        const QString why = m_env.routines->lastPersistenceError().value_or(QString());
        failed << (why.isEmpty() ? QStringLiteral("its routines could not be removed")
                                 : QStringLiteral("its routines could not be removed (%1)").arg(why));
    }
    if (m_env.messageRouter && !m_env.messageRouter->forgetAgent(id))
        failed << QStringLiteral("its messages could not be removed");

    // Runs after the removal, so the list no longer holds the deleted agent. The first remaining
    // agent becomes selected, or the stored id is emptied when none is left; any other selection
    // is kept.
    if (selectedAgentID() == uuidText(id)) {
        const QList<AgentProfileSummary> left = m_env.profiles->profiles();
        setSelectedAgentID(left.isEmpty() ? QString() : uuidText(left.first().id));
    }
    if (failed.isEmpty())
        return finish(QString());
    // With one chat left and the messages not removed, the notice reads: "X" was deleted, but 1
    // chat could not be archived; its messages could not be removed.
    const QString who = name.isEmpty() ? QStringLiteral("The agent") : QStringLiteral("\"%1\"").arg(name);
    finish(QStringLiteral("%1 was deleted, but %2.").arg(who, failed.join(QStringLiteral("; "))));
}

void ContentView::setShowFnSetup(bool show)
{
    if (show == m_showFnSetup)
        return;
    m_showFnSetup = show;
    emit sheetsChanged();
}

void ContentView::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged();
}

QString ContentView::transitionName() const
{
    switch (m_transition) {
    case Transition::none: return {};
    case Transition::workModeSwitch: return QStringLiteral("workModeThumb");
    case Transition::selection: return QStringLiteral("appSpring");
    }
    return {};
}

void ContentView::withTransition(Transition transition, const std::function<void()>& change)
{
    // Reduced motion still runs the change, just without a named transition.
    if (m_reduceMotion)
        transition = Transition::none;
    // The transition is set only while the change runs, so listeners to the signals it emits can
    // read how to animate. Nested calls put the outer value back: a selection inside a work mode
    // switch signals on entry and on exit, and one inside another selection signals neither time.
    const Transition outer = std::exchange(m_transition, transition);
    if (outer != transition)
        emit transitionChanged();
    change();
    if (std::exchange(m_transition, outer) != outer)
        emit transitionChanged();
}

// MARK: work mode and routes

void ContentView::setWorkMode(WorkMode mode)
{
    const WorkMode old = workMode();
    // Compares modes and not stored texts, so asking for code while "flow" is stored changes
    // nothing and leaves that text as it is.
    if (mode == old)
        return;
    Analytics::capture(AnalyticsEvent::workModeChanged,
                       {{QStringLiteral("from"), AnalyticsValue::string(rawValue(old))},
                        {QStringLiteral("to"), AnalyticsValue::string(rawValue(mode))}});
    // Begun before applyWorkMode, which starts a trace of its own only when none is active.
    ModeSwitchTrace::begin(rawValue(old), rawValue(mode), u"tap");
    withTransition(Transition::workModeSwitch, [&] { applyWorkMode(mode); });
}

void ContentView::requestWorkMode(const QString& raw)
{
    // Unlike a stored value, a text that names no mode is ignored here and does not fall back to
    // agent.
    if (const auto mode = workModeFromRawValue(raw))
        setWorkMode(*mode);
}

void ContentView::applyWorkMode(WorkMode mode)
{
    const QString raw = rawValue(mode);
    // The mode is stored before the route moves, so whoever reacts to routeChanged reads the new
    // mode.
    writeWorkModeRaw(raw);
    if (!ModeSwitchTrace::isActive())
        ModeSwitchTrace::begin(raw, raw, u"apply");
    ModeSwitchTrace::apply(raw, [&] { modeDidSwitch(mode); });
}

void ContentView::workModeDidChangeExternally(const QString& oldRaw, const QString& newRaw)
{
    const WorkMode mode = storedWorkMode(newRaw);
    // Nothing moves when a page or settings is showing or the route already fits the mode. The
    // caller has announced the mode change itself by then.
    if (!isModeRoute(m_route) || m_route == modeRoute(mode))
        return;
    const QString raw = rawValue(mode);
    ModeSwitchTrace::begin(rawValue(storedWorkMode(oldRaw)), raw, u"defaults");
    withTransition(Transition::workModeSwitch, [&] {
        if (!ModeSwitchTrace::isActive())
            ModeSwitchTrace::begin(raw, raw, u"apply");
        ModeSwitchTrace::apply(raw, [&] { modeDidSwitch(mode); });
    });
}

void ContentView::modeDidSwitch(WorkMode mode)
{
    // The route changes first, and only then is a draft made, which just the chat mode needs.
    snapRoute(mode);
    ModeSwitchTrace::markPhase(u"snapRoute");
    if (mode != WorkMode::chat)
        return;
    // Measuring costs a clock read and a comparison, so only while a trace listens.
    const bool tracing = ModeSwitchTrace::isActive();
    const uint64_t startedAt = tracing ? Perf::uptimeNanoseconds() : 0;
    // Kept so that the trace can tell whether the draft was the thread already selected or another
    // one.
    const std::optional<QUuid> before = m_selectedChatThreadID;
    ensureChatDraft();
    if (tracing) {
        // Nanoseconds divided by 1e6 give milliseconds: 2,500,000 becomes 2.5.
        ModeSwitchTrace::addTiming(u"ensureChatDraft", double(Perf::uptimeNanoseconds() - startedAt) / 1e6);
        if (ModeSwitchTrace::isActive())
            ModeSwitchTrace::note(u"chatDraft", before == m_selectedChatThreadID ? QStringView(u"same-selection")
                                                                                 : QStringView(u"new-selection"));
    }
    ModeSwitchTrace::markPhase(u"ensureChatDraft");
}

void ContentView::snapRoute(WorkMode mode)
{
    // A page or settings stays on screen; the mode changes underneath it.
    if (isModeRoute(m_route))
        setRoute(modeRoute(mode));
}

void ContentView::ensureChatDraft()
{
    if (!m_env.chats)
        return;
    CodingAgent provider = CodingAgent::fromRawValue(chatProviderRaw()).value_or(CodingAgent::claude);
    // The stored text may name a provider that exists but has no chat engine here. It falls back
    // to claude, as an unreadable one does, and the stored choice is not rewritten.
    if (!hasChatEngine(provider))
        provider = CodingAgent::claude;
    // Calling this again does not pile up threads, because the store hands back an empty draft
    // when there is one.
    setSelectedChatThreadID(m_env.chats->newGeneralChat(provider).id);
}

void ContentView::openSettings()
{
    // Opening settings while they are already showing must not record settings as the way back, or
    // leaveSettings would stay where it is.
    if (m_route.kind() != AppRoute::settings)
        m_settingsReturnRoute = m_route;
    setOverlay(std::nullopt);
    setRoute(AppRoute::make(AppRoute::settings));
}

void ContentView::showChatRoute()
{
    setRoute(AppRoute::make(AppRoute::chat));
}

void ContentView::leaveSettings()
{
    setRoute(m_settingsReturnRoute);
}

// MARK: selections and agents

void ContentView::selectAgentThread(const QUuid& agentID, const QUuid& threadID)
{
    // The agent and thread are chosen before the route changes, so the agent screen appears with
    // its final selection.
    setSelectedAgentID(uuidText(agentID));
    setSelectedAgentThreadID(threadID);
    setRoute(AppRoute::make(AppRoute::agent));
}

void ContentView::openAgentChat(const QUuid& profileID, const QUuid& threadID)
{
    // Writes the mode directly and not through setWorkMode, so this jump records no mode change
    // event and does not run the route switch. The route is set explicitly at the end.
    writeWorkModeRaw(rawValue(WorkMode::agent));
    setSelectedAgentID(uuidText(profileID));
    setSelectedAgentThreadID(threadID);
    setOverlay(std::nullopt);
    setRoute(AppRoute::make(AppRoute::agent));
}

void ContentView::openCodePane(const QString& workspacePath, const QUuid& sessionID)
{
    writeWorkModeRaw(rawValue(WorkMode::code));
    setSelectedWorkspaceID(workspacePath);
    setOverlay(std::nullopt);
    setRoute(AppRoute::make(AppRoute::workspace));
    // Focus comes last, once the workspace that holds the pane is selected and on screen.
    if (m_env.panes)
        m_env.panes->focus(sessionID);
}

void ContentView::newAgentChat(const AgentProfileSummary& agent)
{
    // An engine that cannot chat gets a terminal instead, so the same action works for every
    // agent.
    if (!hasChatEngine(agent.engine)) {
        launchAgentInTerminal(agent);
        return;
    }
    if (!m_env.chats)
        return;
    const ChatThreadSummary thread = m_env.chats->newAgentChat(agent);
    withTransition(Transition::selection, [&] { selectAgentThread(agent.id, thread.id); });
}

std::optional<TerminalPaneSummary> ContentView::launchAgentInTerminal(const AgentProfileSummary& agent)
{
    // Both are required: the mind store gives and prepares the home, and the pane store opens the
    // terminal in it.
    if (!m_env.panes || !m_env.minds)
        return std::nullopt;
    // The agent's home as a workspace of its own, never added to the workspace list.
    const Workspace workspace = agentHomeWorkspace(m_env.minds->base(), agent.id, agent.name);
    // The home has to be prepared before the terminal opens, because the tool is started in that
    // workspace.
    m_env.minds->prepareHome(workspace.path);

    const QString brief = agent.brief.trimmed();
    std::optional<TerminalPaneSummary> opened = m_env.panes->openTerminal(
        agent.engine, workspace, brief.isEmpty() ? std::nullopt : std::optional<QString>(brief));
    if (!opened)
        return std::nullopt;
    TerminalPaneSummary session = *opened;
    m_env.panes->addTab(workspace.id(), session.id);
    m_env.panes->openWebSurface(session.id, workspace);
    m_env.panes->trackPaneOpened(PaneKind::terminal, agent.engine);
    m_env.panes->setProfileID(session.id, agent.id);
    // The summary is a copy taken when the terminal opened, so it needs the id as well as the
    // store. Without it revealSession would not recognise an agent's session and would show the
    // workspace route.
    session.profileID = agent.id;
    m_env.panes->setCustomTitle(session.id, agent.name);
    focusSession(session);
    return session;
}

Expected<Ok, AgentProfileSaveError> ContentView::saveAgentProfile(const AgentProfileSummary& profile)
{
    // The lambda uses the store without a check because the shared overload tests it before
    // calling. Capturing the profile by reference is fine, as the call happens before this
    // returns.
    return saveAgentProfile(profile, [this, &profile] { return m_env.profiles->updateProfile(profile); });
}

Expected<Ok, AgentProfileSaveError> ContentView::saveAgentProfile(const AgentProfile& profile)
{
    const AgentProfileSummary summary{profile.id, profile.name, profile.engine, profile.brief, profile.allowAgentScheduling};
    return saveAgentProfile(summary, [this, &profile] { return m_env.profiles->updateAgentProfile(profile); });
}

Expected<Ok, AgentProfileSaveError> ContentView::saveAgentProfile(
    const AgentProfileSummary& profile, const std::function<Expected<Ok, AgentProfileSaveError>()>& update)
{
    if (!m_env.profiles)
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::unknownAgent, {}});
    // Read before the update, since the old engine and the old scheduling permission can no longer
    // be compared once the store has replaced them.
    const std::optional<AgentProfileSummary> stored = m_env.profiles->lookUpProfile(profile.id);
    // Nothing is stopped or rebound for a profile that did not change on disk.
    Expected<Ok, AgentProfileSaveError> saved = update();
    if (!saved)
        return saved;
    if (m_env.chats) {
        // Only a real engine change stops turns; editing a name or brief leaves them running.
        // Drafts are synced after every successful save.
        if (stored && stored->engine != profile.engine)
            m_env.chats->stopTurnsOnEngineChange(profile);
        m_env.chats->syncDraftsWithProfile(profile);
    }
    // An agent no longer allowed to schedule stops running the routines it made itself.
    if (stored && stored->allowAgentScheduling && !profile.allowAgentScheduling) {
        // The profile stays saved when this fails. The error reports the unfinished follow-up, not
        // a refused edit.
        if (std::optional<QString> failure = pauseAgentRoutines(profile.id))
            return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::routinesNotPaused, *failure});
    }
    return saved;
}

std::optional<QString> ContentView::pauseAgentRoutines(const QUuid& agentID)
{
    RoutineStore* routines = m_env.routines;
    if (!routines)
        return std::nullopt;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Routine& routine : routines->routinesOfAgent(agentID)) {
        // Routines made by anyone but the agent keep running, and those already off need no write.
        if (!routine.enabled || routine.author != RoutineAuthor::agent)
            continue;
        // Stops at the first failure. If the second of three cannot be saved, the first stays
        // paused and the third is not tried.
        if (!routines->setEnabled(false, routine.id, now, routineTimeZone()))
            return routines->lastPersistenceError().value_or(QString::fromUtf8(RoutineStore::readOnlyMessage));
    }
    return std::nullopt;
}

void ContentView::focusSession(const TerminalPaneSummary& session)
{
    // The pane is brought on screen first and focused afterwards, outside the transition.
    withTransition(Transition::selection, [&] { revealSession(session); });
    if (m_env.panes)
        m_env.panes->focus(session.id);
}

void ContentView::revealSession(const TerminalPaneSummary& session)
{
    const std::optional<Workspace> workspace = m_env.workspaces->workspaceAtPath(session.workspaceID);
    // An agent's own home is not in the workspace list, so its session is shown on the agent
    // screen. A session of the same agent in a listed workspace goes to that workspace.
    if (session.profileID && !workspace) {
        setSelectedAgentID(uuidText(*session.profileID));
        setRoute(AppRoute::make(AppRoute::agent));
        return;
    }
    if (workspace)
        setSelectedWorkspaceID(workspace->id());
    setRoute(AppRoute::make(AppRoute::workspace));
}

// MARK: overlays and the sidebar

void ContentView::closeOverlay()
{
    // The handoff draft is cleared whichever overlay was open, so an abandoned one does not turn
    // up at the next handoff.
    withTransition(Transition::selection, [&] {
        setOverlay(std::nullopt);
        if (m_env.panes)
            m_env.panes->clearHandoffDraft();
    });
}

void ContentView::openAgentEditor(const AgentEditorTarget& target)
{
    setOverlay(PaneOverlay::agentEditor(target));
}

void ContentView::openLaunchWizard(const QString& workspacePath)
{
    // Expanded before it is stored, so a path such as ~/site is selected by its full form.
    setSelectedWorkspaceID(expandTilde(workspacePath));
    setRoute(AppRoute::make(AppRoute::workspace));
    setOverlay(PaneOverlay::launchWizard());
}

void ContentView::showHandoff()
{
    setRoute(AppRoute::make(AppRoute::workspace));
    setOverlay(PaneOverlay::handoff());
}

void ContentView::toggleSidebar()
{
    withTransition(Transition::selection, [&] {
        m_isSidebarVisible = !m_isSidebarVisible;
        emit sidebarChanged();
    });
}

// MARK: File > New

std::optional<ContentView::NewItemTarget> ContentView::newItemTarget() const
{
    // An open overlay turns the New command off in each mode.
    if (m_overlay)
        return std::nullopt;
    // The agent mode needs a selected agent on any route, the code mode needs a workspace and the
    // workspace route, and the chat mode needs nothing more. Code mode with settings showing
    // therefore has no target.
    switch (workMode()) {
    case WorkMode::agent:
        return selectedAgent() ? std::optional(NewItemTarget::chat) : std::nullopt;
    case WorkMode::code:
        return m_route.kind() == AppRoute::workspace && selectedWorkspace() ? std::optional(NewItemTarget::terminal)
                                                                             : std::nullopt;
    case WorkMode::chat:
        return NewItemTarget::chat;
    }
    return std::nullopt;
}

QString ContentView::newItemTargetName() const
{
    const auto target = newItemTarget();
    if (!target)
        return {};
    return *target == NewItemTarget::chat ? QStringLiteral("chat") : QStringLiteral("terminal");
}

// A text fingerprint of what the New command depends on: mode, route, and three flags for overlay,
// workspace and agent. Opening an overlay turns the third part from 0 to 1. Anything newItemTarget
// starts to read must be added here, or refreshNewItem would miss its changes.
QString ContentView::newItemKey() const
{
    QString route = routeName();
    if (const auto destination = m_route.destinationValue())
        route += QLatin1Char('(') + destination->rawValue() + QLatin1Char(')');
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringList{workModeName(), route, flag(m_overlay.has_value()), flag(selectedWorkspace().has_value()),
                       flag(selectedAgent().has_value())}
        .join(QLatin1Char('.'));
}

void ContentView::syncNewItemCommand()
{
    const auto target = newItemTarget();
    if (!target) {
        // Even when disabled, the menu item keeps a title that fits the mode.
        m_responder->update(workMode() == WorkMode::code ? QStringLiteral("New Terminal") : QStringLiteral("New Chat"),
                            false);
        return;
    }
    m_responder->update(*target == NewItemTarget::chat ? QStringLiteral("New Chat") : QStringLiteral("New Terminal"),
                        true);
}

void ContentView::refreshNewItem()
{
    QString key = newItemKey();
    // Many signals end up here, often with nothing relevant changed; an equal key leaves the menu
    // alone. Moving from one selected agent to another also gives the same key.
    if (key == m_newItemKey)
        return;
    m_newItemKey = std::move(key);
    syncNewItemCommand();
    emit newItemChanged();
}

void ContentView::performNewItem()
{
    // Worked out again at the moment of use and not taken from the menu's state, so the action
    // fits the present selection and route.
    const auto target = newItemTarget();
    if (!target)
        return;
    if (*target == NewItemTarget::chat) {
        if (workMode() == WorkMode::agent) {
            if (const auto agent = selectedAgent()) {
                newAgentChat(*agent);
                return;
            }
        }
        // The draft is selected before the route changes, so the chat screen opens on it. When no
        // agent takes the request, this is the path for a new chat.
        ensureChatDraft();
        withTransition(Transition::selection, [&] { showChatRoute(); });
        return;
    }
    const std::optional<Workspace> workspace = selectedWorkspace();
    if (!workspace || !m_env.panes)
        return;
    const std::optional<TerminalPaneSummary> session =
        m_env.panes->openTerminal(CodingAgent::shell, *workspace, std::nullopt);
    // No session means that no terminal was opened, so nothing is inserted or counted.
    if (!session)
        return;
    m_env.panes->insertSession(workspace->id(), SplitAxis::vertical, session->id);
    m_env.panes->openWebSurface(session->id, *workspace);
    m_env.panes->trackPaneOpened(PaneKind::terminal, CodingAgent::shell);
}

} // namespace qv
