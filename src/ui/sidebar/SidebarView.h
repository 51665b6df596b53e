#pragma once

#include "app/workspaces/WorkspaceStore.h"
#include "base/SerialQueue.h"
#include "ui/sidebar/RenameRequest.h"
#include "ui/sidebar/SidebarAgentsModel.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/sidebar/SidebarChatStore.h"
#include "ui/sidebar/SidebarChatsModel.h"
#include "ui/sidebar/SidebarListModel.h"
#include "ui/sidebar/SidebarSession.h"
#include "ui/sidebar/WorkspaceRemoval.h"
#include "ui/window/content/AgentProfileStoreInterface.h"
#include "panes/TabDropEdge.h"
#include "panes/store/SessionStore.h"
#include "ui/window/WorkMode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AgentAvailability;
class ArchivedChatsModel;

// The window's left column, minus its drawing: the navigation rows, the header of the work
// mode, the workspace list, the rename sheet, folder drops and the store notice. Sidebar.qml
// draws it and forwards clicks and drops here; every behaviour is reachable from C++.
//
// What it reads and writes lives elsewhere: the stores it is given, the window's route and
// selections through `bindings`, the work mode the view hands down. Its own state (the
// pending rename, whether a folder drag hovers, a dismissed notice) is lost with it.
class SidebarView : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::WorkspaceStore* workspaceStore READ workspaceStore WRITE setWorkspaceStore NOTIFY workspaceStoreChanged)
    Q_PROPERTY(qv::SidebarBindings* bindings READ bindings WRITE setBindings NOTIFY bindingsChanged)
    Q_PROPERTY(QString workMode READ workModeRaw WRITE setWorkModeRaw NOTIFY workModeChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY workModeChanged)
    Q_PROPERTY(QString headerHelp READ headerHelp NOTIFY workModeChanged)
    Q_PROPERTY(QVariantList navRows READ navRows NOTIFY navRowsChanged)
    Q_PROPERTY(int workingAgentCount READ workingAgentCount NOTIFY navRowsChanged)
    Q_PROPERTY(bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropTargetedChanged)
    Q_PROPERTY(bool renamePending READ renamePending NOTIFY renameChanged)
    Q_PROPERTY(QString renameTitle READ renameTitle NOTIFY renameChanged)
    Q_PROPERTY(QString renameFieldLabel READ renameFieldLabel NOTIFY renameChanged)
    Q_PROPERTY(QString renameMessage READ renameMessage NOTIFY renameChanged)
    Q_PROPERTY(QString renameDraft READ renameDraft WRITE setRenameDraft NOTIFY renameDraftChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // The code-mode list: workspace rows and the tab rows of the expanded ones.
    Q_PROPERTY(qv::SidebarListModel* list READ list CONSTANT)
    // The SessionStore the tab rows read, none while no one is signed in.
    Q_PROPERTY(QObject* sessionStore READ sessionStoreObject NOTIFY sessionStoreChanged)
    // The tab whose row is being dragged; "" when none.
    Q_PROPERTY(QString reorderingTabID READ reorderingTabText NOTIFY reorderingTabIDChanged)
    Q_PROPERTY(qv::CloseConfirmation* removal READ removal CONSTANT)
    // The footer's rows (SidebarFooterModel); none leaves only room for it.
    Q_PROPERTY(QObject* footer READ footer WRITE setFooter NOTIFY footerChanged)
    // The agent-mode and chat-mode lists, and the chats list's archived section (none
    // without a chat store that keeps an archive).
    Q_PROPERTY(qv::SidebarAgentsModel* agents READ agents CONSTANT)
    Q_PROPERTY(qv::SidebarChatsModel* chats READ chats CONSTANT)
    // The chat store's load or save problem, above the chats until the next good save.
    Q_PROPERTY(QString chatsNotice READ chatsNotice NOTIFY chatsNoticeChanged)
    Q_PROPERTY(QObject* archivedChats READ archivedChatsObject NOTIFY archivedChatsChanged)
public:
    static constexpr const char* workspacesEmptyText = "Add a folder or drop one here";
    static constexpr const char* agentsEmptyText = "No agents yet. Name one, say what it's for, and hand it work.";
    static constexpr const char* chatsEmptyText = "No chats yet. Start one and it lands here.";

    explicit SidebarView(QObject* parent = nullptr);
    ~SidebarView() override;

    WorkspaceStore* workspaceStore() const { return m_workspaceStore; }
    void setWorkspaceStore(WorkspaceStore* store);
    SidebarBindings* bindings() const { return m_bindings; }
    void setBindings(SidebarBindings* bindings);
    QObject* footer() const { return m_footer; }
    void setFooter(QObject* footer);
    // The live panes and tab ledger of the signed-in session; none empties the tab rows.
    void setSessionStore(SessionStore* store);
    SessionStore* sessionStore() const;
    QObject* sessionStoreObject() const { return m_sessionStore.data(); }
    SidebarChatStore* chatStore() const { return m_chatStore; }
    void setChatStore(SidebarChatStore* store);
    AgentProfileStoreInterface* profileStore() const { return m_profileStore; }
    void setProfileStore(AgentProfileStoreInterface* store);
    // Which agent tools are installed; the application's shared probe unless given.
    void setAvailability(AgentAvailability* availability);

    WorkMode workMode() const { return m_workMode; }
    void setWorkMode(WorkMode mode);
    QString workModeRaw() const { return rawValue(m_workMode); }
    void setWorkModeRaw(const QString& raw);
    QString headerTitle() const;
    QString headerHelp() const;

    // The terminal sessions the counts read, replaced whole on every change.
    void setSessions(QList<SidebarSession> sessions);
    static int workingAgentCount(const QList<SidebarSession>& sessions);
    int workingAgentCount() const { return m_workingAgentCount; }
    // Working agent terminals and running or waiting chats per agent profile.
    static QHash<QUuid, int> runningCountsByProfile(const QList<SidebarSession>& sessions,
                                                    const QList<SidebarChatThread>& threads);

    // One map per destination in sidebar order: destination, title, tooltip, badge,
    // isSelected.
    QVariantList navRows() const;

    bool dropTargeted() const { return m_dropTargeted; }
    void setDropTargeted(bool targeted);

    bool renamePending() const { return m_rename.has_value(); }
    QString renameTitle() const { return m_rename ? m_rename->title : QString(); }
    QString renameFieldLabel() const { return m_rename ? m_rename->fieldLabel : QString(); }
    QString renameMessage() const { return m_rename ? m_rename->message : QString(); }
    QString renameDraft() const { return m_renameDraft; }
    void setRenameDraft(const QString& draft);

    // The workspace store's notice, unless the user dismissed that text.
    QString notice() const;

    // --- The Workspaces list
    SidebarListModel* list() { return &m_list; }
    const SidebarListModel* list() const { return &m_list; }
    const QSet<QString>& expandedWorkspaceIDs() const { return m_expanded; }
    std::optional<QUuid> reorderingTabID() const { return m_reorderingTabID; }
    QString reorderingTabText() const;
    CloseConfirmation* removal() { return &m_removal; }
    WorkspaceRemoval& workspaceRemoval() { return m_removal; }
    // Terminal panes per workspace path, plain shells included.
    static QHash<QString, int> sessionCountsByWorkspace(const SessionStore& store);
    // Asks the file system again whether each workspace's folder is there.
    Q_INVOKABLE void refreshList();
    // A hovered row asks again for its own folder only, off the GUI thread, since a stale
    // network mount can take seconds to answer; the row changes when the answer does. One
    // question per row is out at a time.
    Q_INVOKABLE void recheckFolder(const QString& workspaceID);
    // How a folder is looked at on the sidebar's worker (for tests; a directory check otherwise).
    using FolderProbe = std::function<bool(const QString& path)>;
    void setFolderProbe(FolderProbe probe) { m_folderProbe = std::move(probe); }

    Q_INVOKABLE void openWorkspace(const QString& id);
    // Opens the workspace, then asks the window for a new session in it.
    Q_INVOKABLE void newSession(const QString& id);
    Q_INVOKABLE void toggleExpanded(const QString& id);
    // Asks first when live agents or unsaved documents would be lost (`removal`).
    Q_INVOKABLE void removeWorkspace(const QString& id);
    void selectTab(const QUuid& tabID);
    Q_INVOKABLE void selectTab(const QString& tabID);
    void beginTabReorder(const QUuid& tabID);
    Q_INVOKABLE void beginTabReorder(const QString& tabID);
    // The dragged tab lands above or below the anchor ("above" / "below").
    void commitTabReorder(const QUuid& anchorTabID, TabDropEdge edge);
    Q_INVOKABLE void commitTabReorder(const QString& anchorTabID, const QString& edge);
    // Whenever a tab drag ends, dropped or not.
    Q_INVOKABLE void endTabReorder();
    void moveTab(const QUuid& tabID, int offset);
    Q_INVOKABLE void moveTab(const QString& tabID, int offset);

    // --- Operations of the rows, the header and the drop area
    Q_INVOKABLE void navigate(const QString& destination);
    Q_INVOKABLE void selectWorkspace(const QString& id);
    Q_INVOKABLE void selectAgent(const QString& profileID);
    Q_INVOKABLE void selectChat(const QString& threadID);
    Q_INVOKABLE void archiveChat(const QString& threadID);
    // Brings an archived chat back and selects it; an id no longer archived changes nothing.
    Q_INVOKABLE void restoreArchivedChat(const QString& threadID);
    // An agent row's hover button and first menu item: the agent is selected, then started.
    Q_INVOKABLE void launchAgent(const QString& profileID);
    Q_INVOKABLE void editAgent(const QString& profileID);
    // Asks nothing itself: the window's delete confirmation does.
    Q_INVOKABLE void deleteAgent(const QString& profileID);
    Q_INVOKABLE void newAgent() { emit newAgentRequested(); }

    SidebarAgentsModel* agents() { return &m_agents; }
    SidebarChatsModel* chats() { return &m_chats; }
    QString chatsNotice() const { return m_chatStore ? m_chatStore->persistenceNotice() : QString(); }
    ArchivedChatsModel* archivedChats() const { return m_archived.get(); }
    QObject* archivedChatsObject() const;
    // The header's add button: a folder in code mode, a new agent or chat otherwise.
    Q_INVOKABLE void addForWorkMode();
    Q_INVOKABLE void addFromPanel();
    // Keeps the existing folders among the dropped URLs, in order, and adds them; false
    // (nothing changes) when none is left.
    bool handleFolderDrop(const QList<QUrl>& urls);
    Q_INVOKABLE bool handleFolderDrop(const QVariantList& urls);

    Q_INVOKABLE void renameWorkspace(const QString& id);
    void renameTab(const QUuid& tabID, const QString& ownTitle);
    Q_INVOKABLE void renameTab(const QString& tabID, const QString& ownTitle);
    Q_INVOKABLE void renameChat(const QString& threadID);
    // "Rename": the pending request's commit with the draft; either button closes the sheet.
    Q_INVOKABLE void commitRename();
    Q_INVOKABLE void dismissRename();
    Q_INVOKABLE void dismissNotice();
    // The sidebar coming on screen: the agent tools are probed once per launch, so the
    // installed ones are known by the time a list or a menu offers them.
    Q_INVOKABLE void appear();

signals:
    void footerChanged();
    void workspaceStoreChanged();
    void bindingsChanged();
    void workModeChanged();
    void navRowsChanged();
    void dropTargetedChanged();
    void renameChanged();
    void renameDraftChanged();
    void noticeChanged();
    void newAgentRequested();
    void launchAgentRequested(const QUuid& profileID);
    void editAgentRequested(const QUuid& profileID);
    void deleteAgentRequested(const QUuid& profileID);
    void archivedChatsChanged();
    void chatsNoticeChanged();
    void newChatRequested();
    void newSessionRequested(const QString& workspaceID);
    void sessionStoreChanged();
    void reorderingTabIDChanged();

private:
    void present(RenameRequest request, const QString& draft);
    void adopt(const WorkspaceAddOutcome& outcome);
    void ledgerDidChange();
    void performRemoval(const QString& id);
    void setReorderingTabID(std::optional<QUuid> id);
    // The live terminals' agents and activities, for the dashboard's count.
    void readSessions();
    // The agents' running counts from the sessions and chats as last read.
    void refreshRunningCounts();
    void refreshAgents();
    void refreshChats();
    // The route and the selections, as the two lists show them.
    void refreshSelections();

    QPointer<WorkspaceStore> m_workspaceStore;
    QPointer<SidebarBindings> m_bindings;
    QPointer<SessionStore> m_sessionStore;
    QPointer<SidebarChatStore> m_chatStore;
    QPointer<AgentProfileStoreInterface> m_profileStore;
    QPointer<AgentAvailability> m_availability;
    SidebarAgentsModel m_agents;
    SidebarChatsModel m_chats;
    std::unique_ptr<ArchivedChatsModel> m_archived;
    WorkMode m_workMode = WorkMode::agent;
    QList<SidebarSession> m_sessions;
    int m_workingAgentCount = 0;
    bool m_dropTargeted = false;
    std::optional<RenameRequest> m_rename;
    QString m_renameDraft;
    std::optional<QString> m_dismissedNotice;
    SidebarListModel m_list;
    FolderProbe m_folderProbe;
    std::unique_ptr<SerialQueue> m_folderQueue;
    QSet<QString> m_probingFolders;
    QSet<QString> m_expanded;
    // The ledger's tab ids as last seen, to find the new ones.
    QSet<QUuid> m_seenTabIDs;
    std::optional<QUuid> m_reorderingTabID;
    WorkspaceRemoval m_removal;
    QPointer<QObject> m_footer;
};

} // namespace qv
