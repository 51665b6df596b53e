#pragma once

#include "app/workspaces/Workspace.h"
#include "ui/window/layout/SwarmModel.h"
#include "ui/window/layout/WorkAreaTable.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace qv {

class ContentNavigation;
class SessionStore;
class SwarmFeed;
class WorkspaceStore;

// What the content view's body shows, for its QML layout: which work areas exist and which
// is shown, what the overlay layer shows, whether the empty states stand in the code and
// agent areas, and the dashboard's cards. It reads the window's navigation state and asks it
// again whenever `update` is called (the composition root connects the state's change
// signals to it); the properties announce only real changes.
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
public:
    struct Environment {
        ContentNavigation* navigation = nullptr; // required
        WorkspaceStore* workspaces = nullptr;
        SessionStore* panes = nullptr;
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

private:
    Environment m_env;
    WorkAreas m_areas;
    QString m_destination;
    bool m_hasWorkspace = false;
    bool m_hasAgent = false;
    Workspace m_workspace;
    SwarmModel m_swarm;
    SwarmFeed* m_feed = nullptr;
};

} // namespace qv
