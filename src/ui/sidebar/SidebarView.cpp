#include "SidebarView.h"

#include "app/workspaces/WorkspaceStore.h"
#include "panes/store/SessionStore.h"
#include "telemetry/Perf.h"
#include "chat/ArchivedChatsModel.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/window/content/AgentProfileStoreInterface.h"
#include "ui/sidebar/SidebarBindings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QVariantMap>

namespace qv {

namespace {

QString tooltipFor(AppDestination destination)
{
    switch (destination.value()) {
    case AppDestination::dashboard:
        return QStringLiteral("Every agent running across your workspaces.");
    case AppDestination::routines:
        return QStringLiteral("Work your agents pick up on their own.");
    case AppDestination::prompts:
        return QStringLiteral("Reusable instructions, ready whenever you need them.");
    case AppDestination::plugins:
        return QStringLiteral("Accounts and services your agents can act through.");
    case AppDestination::skills:
        return QStringLiteral("Starter playbooks every agent can load mid-task.");
    }
    return {};
}

QString navTitle(AppDestination destination)
{
    switch (destination.value()) {
    case AppDestination::dashboard:
        return QStringLiteral("Dashboard");
    case AppDestination::routines:
        return QStringLiteral("Routines");
    case AppDestination::prompts:
        return QStringLiteral("Prompts");
    case AppDestination::plugins:
        return QStringLiteral("Plugins");
    case AppDestination::skills:
        return QStringLiteral("Skills");
    }
    return {};
}

std::optional<QUuid> uuidFrom(const QString& text)
{
    const QUuid id = QUuid::fromString(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

} // namespace

SidebarView::SidebarView(QObject* parent)
    : QObject(parent)
{
    m_removal.setPerform([this](const QString& id) { performRemoval(id); });
    // What the view's body is built from; each change is one evaluation of it.
    const auto evaluated = [] { Perf::bodyEval("SidebarView"); };
    for (auto changed : {&SidebarView::bindingsChanged, &SidebarView::workModeChanged, &SidebarView::navRowsChanged,
                         &SidebarView::dropTargetedChanged, &SidebarView::renameChanged, &SidebarView::noticeChanged})
        connect(this, changed, this, evaluated);
    setAvailability(&AgentAvailability::shared());
}

void SidebarView::appear()
{
    Perf::bodyEval("SidebarView");
    AgentAvailability::shared().probe(false);
}

SidebarView::~SidebarView() = default;

void SidebarView::setFooter(QObject* footer)
{
    if (footer == m_footer)
        return;
    m_footer = footer;
    emit footerChanged();
}

void SidebarView::setWorkspaceStore(WorkspaceStore* store)
{
    if (m_workspaceStore == store)
        return;
    if (m_workspaceStore)
        disconnect(m_workspaceStore, nullptr, this, nullptr);
    m_workspaceStore = store;
    m_dismissedNotice.reset();
    if (store) {
        connect(store, &WorkspaceStore::workspacesChanged, this, &SidebarView::refreshList);
        connect(store, &WorkspaceStore::lastPersistenceErrorChanged, this, [this] {
            // A new text (or the same after a clear) shows again.
            m_dismissedNotice.reset();
            emit noticeChanged();
        });
    }
    emit workspaceStoreChanged();
    emit noticeChanged();
    refreshList();
}

void SidebarView::setBindings(SidebarBindings* bindings)
{
    if (m_bindings == bindings)
        return;
    if (m_bindings)
        disconnect(m_bindings, nullptr, this, nullptr);
    m_bindings = bindings;
    if (bindings) {
        connect(bindings, &SidebarBindings::routeChanged, this, &SidebarView::navRowsChanged);
        connect(bindings, &SidebarBindings::routeChanged, this, &SidebarView::refreshList);
        connect(bindings, &SidebarBindings::selectionIDChanged, this, &SidebarView::refreshList);
        for (auto changed : {&SidebarBindings::routeChanged, &SidebarBindings::selectedAgentIDChanged,
                             &SidebarBindings::selectedThreadIDChanged})
            connect(bindings, changed, this, &SidebarView::refreshSelections);
    }
    emit bindingsChanged();
    emit navRowsChanged();
    refreshList();
    refreshSelections();
}

void SidebarView::setSessionStore(SessionStore* store)
{
    if (m_sessionStore == store)
        return;
    if (m_sessionStore)
        disconnect(m_sessionStore, nullptr, this, nullptr);
    m_sessionStore = store;
    m_removal.setSessionStore(store);
    m_removal.dismiss();
    // Tabs the store already holds are not new: only tabs opened from now on expand.
    m_seenTabIDs.clear();
    if (store) {
        for (const PaneTab& tab : store->ledger().tabs())
            m_seenTabIDs.insert(tab.id());
        connect(store, &SessionStore::ledgerChanged, this, &SidebarView::ledgerDidChange);
        connect(store, &SessionStore::sessionsChanged, this, [this] {
            readSessions();
            refreshList();
        });
        // A pane's activity changes without a list change; one read per turn of the loop.
        connect(store, &SessionStore::willChange, this, &SidebarView::readSessions, Qt::QueuedConnection);
        connect(store, &QObject::destroyed, this, [this] {
            m_seenTabIDs.clear();
            setReorderingTabID(std::nullopt);
            refreshList();
            emit sessionStoreChanged();
        });
    }
    setReorderingTabID(std::nullopt);
    readSessions();
    refreshList();
    emit sessionStoreChanged();
}

SessionStore* SidebarView::sessionStore() const
{
    return m_sessionStore.data();
}

void SidebarView::readSessions()
{
    if (!m_sessionStore)
        return;
    QList<SidebarSession> sessions;
    sessions.reserve(m_sessionStore->sessions().size());
    for (LiveTerminal* terminal : m_sessionStore->sessions()) {
        SidebarSession session;
        session.agent = terminal->agent();
        if (const QObject* object = terminal->sessionObject())
            session.activity = object->property("activity").value<SessionActivity>();
        session.profileID = terminal->profileID();
        sessions.append(session);
    }
    setSessions(std::move(sessions));
}

void SidebarView::setChatStore(SidebarChatStore* store)
{
    if (m_chatStore == store)
        return;
    if (m_chatStore)
        disconnect(m_chatStore, nullptr, this, nullptr);
    m_chatStore = store;
    m_archived.reset();
    if (store) {
        connect(store, &SidebarChatStore::changed, this, &SidebarView::refreshChats);
        connect(store, &SidebarChatStore::persistenceNoticeChanged, this, &SidebarView::chatsNoticeChanged);
        connect(store, &QObject::destroyed, this, [this] {
            m_archived.reset();
            emit archivedChatsChanged();
            m_chats.setThreads({});
            refreshRunningCounts();
        });
        if (ArchivedChatStore* archive = store->archive()) {
            QPointer<SidebarView> self(this);
            m_archived = std::make_unique<ArchivedChatsModel>(archive, [self](const QUuid& id) {
                if (self)
                    self->restoreArchivedChat(id.toString(QUuid::WithoutBraces));
            });
        }
    }
    emit archivedChatsChanged();
    emit chatsNoticeChanged();
    refreshChats();
}

QObject* SidebarView::archivedChatsObject() const
{
    return m_archived.get();
}

void SidebarView::setProfileStore(AgentProfileStoreInterface* store)
{
    if (m_profileStore == store)
        return;
    if (m_profileStore)
        disconnect(m_profileStore, nullptr, this, nullptr);
    m_profileStore = store;
    if (store) {
        connect(store, &AgentProfileStoreInterface::profilesChanged, this, &SidebarView::refreshAgents);
        connect(store, &QObject::destroyed, this, [this] { m_agents.setProfiles({}); });
    }
    refreshAgents();
}

void SidebarView::setAvailability(AgentAvailability* availability)
{
    if (m_availability == availability)
        return;
    if (m_availability)
        disconnect(m_availability, nullptr, this, nullptr);
    m_availability = availability;
    if (!availability) {
        m_agents.setAvailability({});
        return;
    }
    QPointer<AgentAvailability> probe(availability);
    m_agents.setAvailability([probe](CodingAgent agent) { return !probe || probe->isAvailable(agent); });
    connect(availability, &AgentAvailability::installedChanged, this, [this] { m_agents.availabilityChanged(); });
    connect(availability, &AgentAvailability::hasProbedChanged, this, [this] { m_agents.availabilityChanged(); });
}

void SidebarView::refreshAgents()
{
    m_agents.setProfiles(m_profileStore ? m_profileStore->profiles() : QList<AgentProfileSummary>());
}

void SidebarView::refreshChats()
{
    m_chats.setThreads(m_chatStore ? m_chatStore->generalThreads() : QList<SidebarChatThread>());
    refreshRunningCounts();
}

void SidebarView::refreshRunningCounts()
{
    m_agents.setRunningCounts(
        runningCountsByProfile(m_sessions, m_chatStore ? m_chatStore->threads() : QList<SidebarChatThread>()));
}

void SidebarView::refreshSelections()
{
    const AppRoute::Kind route = m_bindings ? m_bindings->route().kind() : AppRoute::workspace;
    m_agents.setSelectedAgentID(m_bindings ? m_bindings->shownAgentID() : QString());
    m_agents.setDimmed(route != AppRoute::agent);
    m_chats.setSelectedThreadID(m_bindings ? m_bindings->selectedThreadID() : QString());
    m_chats.setDimmed(route != AppRoute::chat);
}

void SidebarView::setWorkMode(WorkMode mode)
{
    if (m_workMode == mode)
        return;
    m_workMode = mode;
    emit workModeChanged();
}

void SidebarView::setWorkModeRaw(const QString& raw)
{
    if (const auto mode = workModeFromRawValue(raw))
        setWorkMode(*mode);
}

QString SidebarView::headerTitle() const
{
    switch (m_workMode) {
    case WorkMode::agent:
        return QStringLiteral("Agents");
    case WorkMode::code:
        return QStringLiteral("Workspaces");
    case WorkMode::chat:
        return QStringLiteral("Chats");
    }
    return {};
}

QString SidebarView::headerHelp() const
{
    switch (m_workMode) {
    case WorkMode::agent:
        return QStringLiteral("Create an agent");
    case WorkMode::code:
        return QStringLiteral("Add a folder as a workspace");
    case WorkMode::chat:
        return QStringLiteral("New chat");
    }
    return {};
}

void SidebarView::setSessions(QList<SidebarSession> sessions)
{
    m_sessions = std::move(sessions);
    refreshRunningCounts();
    const int count = workingAgentCount(m_sessions);
    if (count == m_workingAgentCount)
        return;
    m_workingAgentCount = count;
    emit navRowsChanged();
}

int SidebarView::workingAgentCount(const QList<SidebarSession>& sessions)
{
    int count = 0;
    for (const SidebarSession& session : sessions)
        count += session.isWorkingAgent() ? 1 : 0;
    return count;
}

QHash<QUuid, int> SidebarView::runningCountsByProfile(const QList<SidebarSession>& sessions,
                                                      const QList<SidebarChatThread>& threads)
{
    QHash<QUuid, int> counts;
    for (const SidebarSession& session : sessions) {
        if (session.isWorkingAgent() && session.profileID)
            ++counts[*session.profileID];
    }
    for (const SidebarChatThread& thread : threads) {
        const bool busy = thread.status == SidebarChatThread::Status::running
            || thread.status == SidebarChatThread::Status::waiting;
        if (busy && thread.profileID)
            ++counts[*thread.profileID];
    }
    return counts;
}

QVariantList SidebarView::navRows() const
{
    const std::optional<AppDestination> shown =
        m_bindings ? m_bindings->route().destinationValue() : std::nullopt;
    QVariantList rows;
    rows.reserve(int(AppDestination::allCases.size()));
    for (const AppDestination::Value value : AppDestination::allCases) {
        const AppDestination destination(value);
        rows.append(QVariantMap{
            {QStringLiteral("destination"), destination.rawValue()},
            {QStringLiteral("title"), navTitle(destination)},
            {QStringLiteral("tooltip"), tooltipFor(destination)},
            {QStringLiteral("badge"), value == AppDestination::dashboard ? m_workingAgentCount : 0},
            {QStringLiteral("isSelected"), shown == destination},
        });
    }
    return rows;
}

void SidebarView::setDropTargeted(bool targeted)
{
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    emit dropTargetedChanged();
}

void SidebarView::setRenameDraft(const QString& draft)
{
    if (m_renameDraft == draft)
        return;
    m_renameDraft = draft;
    emit renameDraftChanged();
}

QString SidebarView::notice() const
{
    if (!m_workspaceStore)
        return {};
    const QString text = m_workspaceStore->lastPersistenceErrorText();
    return m_dismissedNotice == text ? QString() : text;
}

void SidebarView::dismissNotice()
{
    if (notice().isEmpty())
        return;
    m_dismissedNotice = m_workspaceStore->lastPersistenceErrorText();
    emit noticeChanged();
}

// --- Selection

void SidebarView::navigate(const QString& destination)
{
    const auto value = AppDestination::fromRawValue(destination);
    if (!value || !m_bindings)
        return;
    m_bindings->setRoute(AppRoute::to(*value));
}

void SidebarView::selectWorkspace(const QString& id)
{
    if (!m_bindings)
        return;
    m_bindings->setSelectionID(id);
    m_bindings->setRoute(AppRoute::make(AppRoute::workspace));
}

void SidebarView::selectAgent(const QString& profileID)
{
    if (!m_bindings)
        return;
    m_bindings->animated([&] {
        m_bindings->setSelectedAgentID(profileID);
        m_bindings->setRoute(AppRoute::make(AppRoute::agent));
    });
}

void SidebarView::launchAgent(const QString& profileID)
{
    const auto id = uuidFrom(profileID);
    if (!id || !m_profileStore || !m_profileStore->lookUpProfile(*id))
        return;
    selectAgent(profileID);
    // Outside the selection's spring: starting the agent opens panes of its own.
    emit launchAgentRequested(*id);
}

void SidebarView::editAgent(const QString& profileID)
{
    if (const auto id = uuidFrom(profileID))
        emit editAgentRequested(*id);
}

void SidebarView::deleteAgent(const QString& profileID)
{
    if (const auto id = uuidFrom(profileID))
        emit deleteAgentRequested(*id);
}

void SidebarView::selectChat(const QString& threadID)
{
    if (!m_bindings)
        return;
    m_bindings->animated([&] {
        m_bindings->setSelectedThreadID(threadID);
        const auto id = uuidFrom(threadID);
        if (m_chatStore && id) {
            if (const auto thread = m_chatStore->thread(*id); thread && thread->profileID)
                m_bindings->setSelectedAgentID(thread->profileID->toString(QUuid::WithoutBraces));
        }
        m_bindings->setRoute(AppRoute::make(AppRoute::chat));
    });
}

void SidebarView::restoreArchivedChat(const QString& threadID)
{
    const auto id = uuidFrom(threadID);
    if (!id || !m_chatStore || !m_chatStore->restoreArchivedThread(*id))
        return;
    selectChat(threadID);
}

void SidebarView::archiveChat(const QString& threadID)
{
    const auto id = uuidFrom(threadID);
    if (!id || !m_chatStore)
        return;
    const bool wasSelected = m_bindings && uuidFrom(m_bindings->selectedThreadID()) == id;
    m_chatStore->archiveThread(*id);
    if (!wasSelected)
        return;
    const QList<SidebarChatThread> general = m_chatStore->generalThreads();
    m_bindings->setSelectedThreadID(general.isEmpty() ? QString() : general.first().id.toString(QUuid::WithoutBraces));
}

// --- Adding folders

void SidebarView::addForWorkMode()
{
    switch (m_workMode) {
    case WorkMode::agent:
        emit newAgentRequested();
        return;
    case WorkMode::code:
        addFromPanel();
        return;
    case WorkMode::chat:
        emit newChatRequested();
        return;
    }
}

void SidebarView::addFromPanel()
{
    if (!m_workspaceStore)
        return;
    QPointer<SidebarView> self(this);
    m_workspaceStore->chooseAndAdd([self](const WorkspaceAddOutcome& outcome) {
        if (self)
            self->adopt(outcome);
    });
}

bool SidebarView::handleFolderDrop(const QList<QUrl>& urls)
{
    QStringList folders;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir())
            folders.append(path);
    }
    if (folders.isEmpty() || !m_workspaceStore)
        return false;
    adopt(m_workspaceStore->addFolders(folders));
    return true;
}

bool SidebarView::handleFolderDrop(const QVariantList& urls)
{
    QList<QUrl> list;
    list.reserve(urls.size());
    for (const QVariant& url : urls)
        list.append(url.toUrl());
    return handleFolderDrop(list);
}

// Selects what an add brought in. A refused folder is answered as a record the store does
// not hold: selecting it would point the window at nothing, so only a held workspace is
// selected, and a refusal keeps the current selection and shows its notice.
void SidebarView::adopt(const WorkspaceAddOutcome& outcome)
{
    if (!m_workspaceStore)
        return;
    if (outcome.lastHeld) {
        const QString id = outcome.lastHeld->id();
        selectWorkspace(id);
        m_workspaceStore->markOpened(id);
    }
    if (outcome.refused) {
        // Also after the user dismissed an earlier refusal with the same text.
        m_workspaceStore->reportRefusedFolder();
        m_dismissedNotice.reset();
        emit noticeChanged();
    }
}

// --- Renaming

void SidebarView::present(RenameRequest request, const QString& draft)
{
    setRenameDraft(draft);
    m_rename = std::move(request);
    emit renameChanged();
}

void SidebarView::renameWorkspace(const QString& id)
{
    if (!m_workspaceStore)
        return;
    const auto workspace = m_workspaceStore->workspaceAtPath(id);
    if (!workspace)
        return;
    QPointer<WorkspaceStore> store(m_workspaceStore);
    present({QStringLiteral("Rename Workspace"), QStringLiteral("Name"), workspace->abbreviatedPath(),
             [store, workspace = *workspace](const QString& name) {
                 if (store)
                     store->rename(workspace, name);
             }},
            workspace->displayName());
}

void SidebarView::renameTab(const QUuid& tabID, const QString& ownTitle)
{
    QString draft = ownTitle;
    QPointer<SessionStore> store(m_sessionStore);
    if (store) {
        for (const PaneTab& tab : store->ledger().tabs()) {
            if (tab.id() == tabID && tab.customTitle())
                draft = *tab.customTitle();
        }
    }
    present({QStringLiteral("Rename Session"), QStringLiteral("Name"),
             QStringLiteral("Leave empty to go back to the session's own title."),
             [store, tabID](const QString& name) {
                 if (store)
                     store->mutateLedger([&](TabLedger& ledger) { ledger.renameTab(tabID, name); });
             }},
            draft);
}

void SidebarView::renameTab(const QString& tabID, const QString& ownTitle)
{
    if (const auto id = uuidFrom(tabID))
        renameTab(*id, ownTitle);
}

void SidebarView::renameChat(const QString& threadID)
{
    const auto id = uuidFrom(threadID);
    if (!id || !m_chatStore)
        return;
    const auto thread = m_chatStore->thread(*id);
    if (!thread)
        return;
    QPointer<SidebarChatStore> store(m_chatStore);
    present({QStringLiteral("Rename Chat"), QStringLiteral("Title"),
             QStringLiteral("Chats are named from their first prompt until you rename them."),
             [store, id = *id](const QString& title) {
                 if (store)
                     store->renameThread(id, title);
             }},
            thread->title);
}

void SidebarView::commitRename()
{
    if (!m_rename)
        return;
    // Closed first: a commit that asks for another rename must not be overwritten.
    const RenameRequest request = std::move(*m_rename);
    m_rename.reset();
    emit renameChanged();
    request.commit(m_renameDraft);
}

void SidebarView::dismissRename()
{
    if (!m_rename)
        return;
    m_rename.reset();
    emit renameChanged();
}

// --- The Workspaces list

QHash<QString, int> SidebarView::sessionCountsByWorkspace(const SessionStore& store)
{
    QHash<QString, int> counts;
    for (const LiveTerminal* terminal : store.sessions())
        ++counts[terminal->workspaceID()];
    return counts;
}

QString SidebarView::reorderingTabText() const
{
    return m_reorderingTabID ? m_reorderingTabID->toString(QUuid::WithoutBraces) : QString();
}

void SidebarView::recheckFolder(const QString& workspaceID)
{
    if (workspaceID.isEmpty() || m_probingFolders.contains(workspaceID))
        return;
    const QList<SidebarListRow>& rows = m_list.rows();
    if (std::none_of(rows.begin(), rows.end(), [&](const SidebarListRow& row) {
            return row.kind == SidebarListRow::Kind::workspace && row.workspaceID == workspaceID;
        }))
        return;
    if (!m_folderQueue)
        m_folderQueue = std::make_unique<SerialQueue>("qvone.sidebar.folders");
    m_probingFolders.insert(workspaceID);
    FolderProbe probe = m_folderProbe ? m_folderProbe : [](const QString& path) { return QFileInfo(path).isDir(); };
    QPointer<SidebarView> self(this);
    m_folderQueue->async([self, probe = std::move(probe), workspaceID] {
        const bool exists = probe(workspaceID);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, workspaceID, exists] {
                if (!self)
                    return;
                self->m_probingFolders.remove(workspaceID);
                QList<SidebarListRow> rows = self->m_list.rows();
                bool changed = false;
                for (SidebarListRow& row : rows) {
                    if (row.kind == SidebarListRow::Kind::workspace && row.workspaceID == workspaceID
                        && row.folderExists != exists) {
                        row.folderExists = exists;
                        changed = true;
                    }
                }
                if (changed)
                    self->m_list.setRows(std::move(rows));
            },
            Qt::QueuedConnection);
    });
}

void SidebarView::refreshList()
{
    QList<SidebarListRow> rows;
    if (!m_workspaceStore) {
        m_list.setRows(rows);
        return;
    }
    const SessionStore* store = m_sessionStore.data();
    const QHash<QString, int> counts = store ? sessionCountsByWorkspace(*store) : QHash<QString, int>();
    const SessionStore::LivePanes panes = store ? store->occupantsByID() : SessionStore::LivePanes();
    const QString selection = m_bindings ? m_bindings->selectionID() : QString();
    const bool dimmed = m_bindings && m_bindings->route().kind() != AppRoute::workspace;
    rows.reserve(m_workspaceStore->workspaces().size());
    for (const Workspace& workspace : m_workspaceStore->workspaces()) {
        const QString path = workspace.id();
        const QList<PaneTab> tabs = store ? store->ledger().tabs(path) : QList<PaneTab>();
        const bool expanded = m_expanded.contains(path);
        SidebarListRow row;
        row.workspaceID = path;
        row.isDimmed = dimmed;
        row.displayName = workspace.displayName();
        row.abbreviatedPath = workspace.abbreviatedPath();
        // The one file-system question of the row for this refresh.
        row.folderExists = workspace.folderExists();
        row.sessionCount = counts.value(path, 0);
        row.isSelected = selection == path;
        if (!tabs.isEmpty())
            row.isExpanded = expanded;
        const qsizetype sectionRow = rows.size();
        rows.append(row);
        if (!expanded)
            continue;
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            const PaneTab& tab = tabs.at(i);
            // A tab whose panes are all gone shows nothing; it stays in the ledger.
            const auto leaves = tab.root().sessionIDs();
            if (std::none_of(leaves.begin(), leaves.end(), [&](const QUuid& id) { return panes.pane(id); }))
                continue;
            SidebarListRow entry;
            entry.kind = SidebarListRow::Kind::tab;
            entry.workspaceID = path;
            entry.isDimmed = dimmed;
            entry.tabID = tab.id();
            entry.isActive = row.isSelected && store->ledger().isActiveTab(tab);
            entry.canMoveUp = i > 0;
            entry.canMoveDown = i + 1 < tabs.size();
            entry.reorderArmed = m_reorderingTabID && *m_reorderingTabID != tab.id();
            rows.append(entry);
            ++rows[sectionRow].shownTabs;
        }
    }
    m_list.setRows(std::move(rows));
}

// A workspace opens up as soon as it gets a new tab; collapsing it again is the user's.
void SidebarView::ledgerDidChange()
{
    QSet<QUuid> ids;
    QStringList grown;
    for (const PaneTab& tab : m_sessionStore->ledger().tabs()) {
        ids.insert(tab.id());
        if (!m_seenTabIDs.contains(tab.id()))
            grown.append(tab.workspaceID());
    }
    m_seenTabIDs = std::move(ids);
    for (const QString& workspace : std::as_const(grown))
        m_expanded.insert(workspace);
    refreshList();
}

void SidebarView::openWorkspace(const QString& id)
{
    selectWorkspace(id);
    if (m_workspaceStore)
        m_workspaceStore->markOpened(id);
}

void SidebarView::newSession(const QString& id)
{
    openWorkspace(id);
    emit newSessionRequested(id);
}

void SidebarView::toggleExpanded(const QString& id)
{
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    refreshList();
}

void SidebarView::removeWorkspace(const QString& id)
{
    if (!m_workspaceStore)
        return;
    const auto workspace = m_workspaceStore->workspaceAtPath(id);
    if (!workspace)
        return;
    m_removal.request(id, workspace->displayName());
}

void SidebarView::performRemoval(const QString& id)
{
    if (!m_workspaceStore)
        return;
    const auto workspace = m_workspaceStore->workspaceAtPath(id);
    if (!workspace)
        return;
    if (m_sessionStore)
        m_sessionStore->closeWorkspace(*workspace);
    QList<Workspace> kept = m_workspaceStore->workspaces();
    kept.removeIf([&](const Workspace& w) { return w.id() == id; });
    m_expanded.remove(id);
    m_workspaceStore->setWorkspaces(kept);
    m_workspaceStore->save();
    if (m_bindings && m_bindings->selectionID() == id)
        m_bindings->setSelectionID(kept.isEmpty() ? QString() : kept.first().id());
}

void SidebarView::selectTab(const QUuid& tabID)
{
    if (!m_sessionStore)
        return;
    std::optional<PaneTab> tab;
    for (const PaneTab& candidate : m_sessionStore->ledger().tabs())
        if (candidate.id() == tabID)
            tab = candidate;
    if (!tab)
        return;
    // Focusing the tab's own focused pane records the tab as its workspace's active one.
    m_sessionStore->mutateLedger([&](TabLedger& ledger) { ledger.focus(tab->focusedSessionID()); });
    openWorkspace(tab->workspaceID());
}

void SidebarView::selectTab(const QString& tabID)
{
    if (const auto id = uuidFrom(tabID))
        selectTab(*id);
}

void SidebarView::setReorderingTabID(std::optional<QUuid> id)
{
    if (m_reorderingTabID == id)
        return;
    m_reorderingTabID = id;
    emit reorderingTabIDChanged();
    refreshList();
}

void SidebarView::beginTabReorder(const QUuid& tabID)
{
    setReorderingTabID(tabID);
}

void SidebarView::beginTabReorder(const QString& tabID)
{
    if (const auto id = uuidFrom(tabID))
        beginTabReorder(*id);
}

void SidebarView::commitTabReorder(const QUuid& anchorTabID, TabDropEdge edge)
{
    const std::optional<QUuid> dragged = m_reorderingTabID;
    setReorderingTabID(std::nullopt);
    if (!dragged || !m_sessionStore)
        return;
    m_sessionStore->mutateLedger([&](TabLedger& ledger) { ledger.moveTab(*dragged, edge, anchorTabID); });
}

void SidebarView::commitTabReorder(const QString& anchorTabID, const QString& edge)
{
    const auto anchor = uuidFrom(anchorTabID);
    if (!anchor || (edge != QLatin1String("above") && edge != QLatin1String("below"))) {
        setReorderingTabID(std::nullopt);
        return;
    }
    commitTabReorder(*anchor, edge == QLatin1String("above") ? TabDropEdge::above : TabDropEdge::below);
}

void SidebarView::endTabReorder()
{
    setReorderingTabID(std::nullopt);
}

void SidebarView::moveTab(const QUuid& tabID, int offset)
{
    if (m_sessionStore)
        m_sessionStore->mutateLedger([&](TabLedger& ledger) { ledger.moveTabBy(tabID, offset); });
}

void SidebarView::moveTab(const QString& tabID, int offset)
{
    if (const auto id = uuidFrom(tabID))
        moveTab(*id, offset);
}

} // namespace qv
