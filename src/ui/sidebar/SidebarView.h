#pragma once

#include "app/workspaces/WorkspaceListModel.h"
#include "ui/sidebar/RenameRequest.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/sidebar/SidebarChatStore.h"
#include "ui/sidebar/SidebarSession.h"
#include "ui/window/WorkMode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QVariantList>

#include <optional>

namespace qv {

class SessionStore;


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
    Q_PROPERTY(qv::WorkspaceListModel* workspaces READ workspaces CONSTANT)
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
public:
    static constexpr const char* workspacesEmptyText = "Add a folder or drop one here";
    static constexpr const char* agentsEmptyText = "No agents yet. Name one, say what it's for, and hand it work.";
    static constexpr const char* chatsEmptyText = "No chats yet. Start one and it lands here.";

    explicit SidebarView(QObject* parent = nullptr);
    ~SidebarView() override;

    WorkspaceStore* workspaceStore() const { return m_workspaceStore; }
    void setWorkspaceStore(WorkspaceStore* store);
    WorkspaceListModel* workspaces() { return &m_workspaces; }
    SidebarBindings* bindings() const { return m_bindings; }
    void setBindings(SidebarBindings* bindings);
    // For tab renames; none leaves tab renames without effect.
    void setSessionStore(SessionStore* store);
    SidebarChatStore* chatStore() const { return m_chatStore; }
    void setChatStore(SidebarChatStore* store);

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

    // --- Operations of the rows, the header and the drop area
    Q_INVOKABLE void navigate(const QString& destination);
    Q_INVOKABLE void selectWorkspace(const QString& id);
    Q_INVOKABLE void selectAgent(const QString& profileID);
    Q_INVOKABLE void selectChat(const QString& threadID);
    Q_INVOKABLE void archiveChat(const QString& threadID);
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

signals:
    void workspaceStoreChanged();
    void bindingsChanged();
    void workModeChanged();
    void navRowsChanged();
    void dropTargetedChanged();
    void renameChanged();
    void renameDraftChanged();
    void noticeChanged();
    void newAgentRequested();
    void newChatRequested();

private:
    void present(RenameRequest request, const QString& draft);
    void adopt(const WorkspaceAddOutcome& outcome);

    QPointer<WorkspaceStore> m_workspaceStore;
    WorkspaceListModel m_workspaces;
    QPointer<SidebarBindings> m_bindings;
    // A SessionStore; held as its QObject so this header stays clear of the pane types.
    QPointer<QObject> m_sessionStore;
    QPointer<SidebarChatStore> m_chatStore;
    WorkMode m_workMode = WorkMode::agent;
    QList<SidebarSession> m_sessions;
    int m_workingAgentCount = 0;
    bool m_dropTargeted = false;
    std::optional<RenameRequest> m_rename;
    QString m_renameDraft;
    std::optional<QString> m_dismissedNotice;
};

} // namespace qv
