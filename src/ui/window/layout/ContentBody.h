#pragma once

#include "app/workspaces/Workspace.h"
#include "panes/launch/HandoffViewModel.h"
#include "panes/launch/LaunchWizardModel.h"
#include "ui/window/layout/SwarmModel.h"
#include "ui/window/layout/WorkAreaTable.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace qv {

class AgentAvailability;
class ContentNavigation;
class SessionStore;
class SwarmFeed;
class WorkspaceStore;

// What the content view's body shows, for its QML layout: which work areas exist and which
// is shown, what the overlay layer shows, whether the empty states stand in the code and
// agent areas, the dashboard's cards and the launch wizard's state. It reads the window's
// navigation state and asks it again whenever `update` is called (the composition root
// connects the state's change signals to it); the properties announce only real changes.
//
// The launch wizard: while the layer is "launchWizard", `launchWizard` holds a wizard for
// the selected workspace, built afresh for every presentation (and for another workspace
// selected meanwhile), so nothing carries over from an earlier sheet. Its launch and its
// cancel both close the overlay. A new wizard is published before the layer that shows it,
// and an old one is dropped only after the layer has moved on, so the sheet never reads a
// missing wizard.
class ContentBody : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool codeShown READ codeShown NOTIFY areasChanged)
    Q_PROPERTY(bool agentBuilt READ agentBuilt NOTIFY areasChanged)
    Q_PROPERTY(bool agentShown READ agentShown NOTIFY areasChanged)
    Q_PROPERTY(bool chatBuilt READ chatBuilt NOTIFY areasChanged)
    Q_PROPERTY(bool chatShown READ chatShown NOTIFY areasChanged)
    Q_PROPERTY(bool overlayIsInactive READ overlayIsInactive NOTIFY areasChanged)
    // "routeContent", "agentEditor", "launchWizard" or "handoff".
    Q_PROPERTY(QString layer READ layerName NOTIFY areasChanged)
    // "" (the work areas fill the main area), "destination" or "settings".
    Q_PROPERTY(QString routeContent READ routeContentName NOTIFY areasChanged)
    // The destination's raw value on a destination route; "" otherwise.
    Q_PROPERTY(QString destination READ destinationName NOTIFY areasChanged)
    Q_PROPERTY(bool hasWorkspace READ hasWorkspace NOTIFY areasChanged)
    Q_PROPERTY(bool hasAgent READ hasAgent NOTIFY areasChanged)
    // The workspace store's last refusal or failure; "" when none.
    Q_PROPERTY(QString workspaceNotice READ workspaceNotice NOTIFY workspaceNoticeChanged)
    Q_PROPERTY(qv::SwarmModel* swarm READ swarm CONSTANT)
    // The selected workspace the code area's pane area shows (an empty value while none),
    // and the session's store of live panes it shows them from.
    Q_PROPERTY(qv::Workspace workspace READ workspace NOTIFY workspaceChanged)
    Q_PROPERTY(QObject* paneStore READ paneStoreObject CONSTANT)
    // The launch wizard's state while the layer shows it; none otherwise.
    Q_PROPERTY(QObject* launchWizard READ launchWizardObject NOTIFY launchWizardChanged)
    // The hand-off screen's state while the layer shows it, and its workspace's path as the
    // header shows it; none otherwise.
    Q_PROPERTY(QObject* handoff READ handoffObject NOTIFY handoffChanged)
    Q_PROPERTY(QString handoffWorkspacePath READ handoffWorkspacePath NOTIFY handoffChanged)
    // The chat area's pane model; none while the session has no chat store.
    Q_PROPERTY(QObject* chatPane READ chatPane NOTIFY chatPaneChanged)
    // The selected agent's screen; none when the window was built without one.
    Q_PROPERTY(QObject* agentPane READ agentPane CONSTANT)
public:
    struct Environment {
        ContentNavigation* navigation = nullptr; // required
        WorkspaceStore* workspaces = nullptr;
        SessionStore* panes = nullptr;
        // Which agent tools the launch wizard offers; the shared record when null.
        AgentAvailability* availability = nullptr;
        // The agent screen's model, kept by the owner.
        QObject* agentPane = nullptr;
    };

    explicit ContentBody(Environment environment, QObject* parent = nullptr);
    ~ContentBody() override;

    const WorkAreas& areas() const { return m_areas; }
    bool codeShown() const { return m_areas.codeShown; }
    bool agentBuilt() const { return m_areas.agentBuilt; }
    bool agentShown() const { return m_areas.agentShown; }
    bool chatBuilt() const { return m_areas.chatBuilt; }
    bool chatShown() const { return m_areas.chatShown; }
    bool overlayIsInactive() const { return m_areas.overlayIsInactive; }
    QString layerName() const;
    QString routeContentName() const;
    QString destinationName() const { return m_destination; }
    bool hasWorkspace() const { return m_hasWorkspace; }
    bool hasAgent() const { return m_hasAgent; }
    QString workspaceNotice() const;
    SwarmModel* swarm() { return &m_swarm; }
    const Workspace& workspace() const { return m_workspace; }
    QObject* paneStoreObject() const;
    LaunchWizardModel* launchWizard() const { return m_launchWizard; }
    QObject* launchWizardObject() const;
    HandoffViewModel* handoff() const { return m_handoff; }
    QObject* handoffObject() const;
    QString handoffWorkspacePath() const { return m_handoffWorkspacePath; }
    QObject* chatPane() const { return m_chatPane; }
    void setChatPane(QObject* pane);
    QObject* agentPane() const { return m_env.agentPane; }

    // A destination's header (title, subtitle, icon) and its planned capabilities (icon,
    // title, detail each), by raw value; empty for an unknown destination.
    Q_INVOKABLE static QVariantMap destinationHeader(const QString& destination);
    Q_INVOKABLE static QVariantList plannedCapabilities(const QString& destination);

    // Reads the navigation state and the stores again.
    Q_INVOKABLE void update();

    // The empty states' buttons, and the dashboard's and the code area's calls.
    Q_INVOKABLE void addWorkspace();
    Q_INVOKABLE void createAgent();
    Q_INVOKABLE void configureWorkspace();
    Q_INVOKABLE void focusSession(const QString& sessionID);

signals:
    void areasChanged();
    void workspaceNoticeChanged();
    void workspaceChanged();
    void launchWizardChanged();
    void handoffChanged();
    void chatPaneChanged();

private:
    // Makes sure the shown wizard is one for `workspace`, building a new one if not.
    void presentLaunchWizard(const Workspace& workspace);
    void dismissLaunchWizard();
    // Makes sure the shown hand-off screen is one for the stored draft.
    void presentHandoff();
    void dismissHandoff();

    Environment m_env;
    WorkAreas m_areas;
    QString m_destination;
    bool m_hasWorkspace = false;
    bool m_hasAgent = false;
    Workspace m_workspace;
    SwarmModel m_swarm;
    SwarmFeed* m_feed = nullptr;
    // Deleted later: a launch or a cancel closes the overlay from inside the wizard's own call.
    QPointer<LaunchWizardModel> m_launchWizard;
    // Deleted later as well: a send or a cancel closes the overlay from inside the model.
    QPointer<HandoffViewModel> m_handoff;
    QPointer<QObject> m_chatPane;
    QUuid m_handoffDraftID;
    bool m_closingStaleOverlay = false;
    QString m_handoffWorkspacePath;
};

} // namespace qv
