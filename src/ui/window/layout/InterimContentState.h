#pragma once

#include "ui/window/layout/ContentNavigation.h"

#include <QObject>

namespace qv {

class Preferences;
class WorkspaceStore;

// The signed-in window's navigation state in its plainest form, enough for the body to be
// laid out and used: the work mode and the selected workspace as stored settings, the route
// following the mode, the sidebar's visibility, and the route's reactions from
// ContentWiring. No agents, overlays or prewarmed shells exist yet, so those calls do
// nothing. The window's full state object takes its place as soon as it is built.
class InterimContentState : public QObject, public ContentNavigation {
    Q_OBJECT
    Q_PROPERTY(QString workMode READ workModeRaw WRITE setWorkModeRaw NOTIFY changed)
    Q_PROPERTY(bool isSidebarVisible READ isSidebarVisible NOTIFY changed)
public:
    InterimContentState(Preferences& defaults, WorkspaceStore* workspaces, QObject* parent = nullptr);

    QString workModeRaw() const;
    void setWorkModeRaw(const QString& raw);
    bool isSidebarVisible() const { return m_sidebarVisible; }
    Q_INVOKABLE void toggleSidebar();
    void setRoute(AppRoute route);

    AppRoute route() const override { return m_route; }
    std::optional<PaneOverlay> overlay() const override { return std::nullopt; }
    void setSettingsReturnRoute(AppRoute route) override { m_settingsReturnRoute = route; }
    bool agentPaneMounted() const override { return m_agentMounted; }
    bool chatPaneMounted() const override { return m_chatMounted; }
    void markAgentPaneMounted() override { m_agentMounted = true; }
    void markChatPaneMounted() override { m_chatMounted = true; }
    void closeOverlay() override {}
    void showHandoff() override {}
    QString selectedWorkspaceID() const override;
    void setSelectedWorkspaceID(const QString& path) override;
    std::optional<Workspace> selectedWorkspace() const override;
    std::optional<Workspace> workspaceAtPath(const QString& path) const override;
    std::optional<Workspace> firstWorkspace() const override;
    bool hasSelectedAgent() const override { return false; }
    void openNewAgentEditor() override {}
    void openLaunchWizard(const QString&) override {}
    void focusSession(const QUuid&) override {}
    void activatePrewarm(const Workspace&) override {}
    void discardAllPrewarmedShells() override {}
    void applyStoredWorkMode() override;
    bool fnPushToTalkEnabled() const override { return false; }
    bool axTrusted() const override { return false; }
    bool fnOnboarded() const override { return true; }
    bool globalFnEnabled() const override { return false; }
    void setShowFnSetup(bool) override {}

signals:
    void changed();

private:
    Preferences& m_defaults;
    WorkspaceStore* m_workspaces;
    AppRoute m_route = AppRoute::make(AppRoute::workspace);
    AppRoute m_settingsReturnRoute = AppRoute::make(AppRoute::workspace);
    bool m_agentMounted = false;
    bool m_chatMounted = false;
    bool m_sidebarVisible = true;
};

} // namespace qv
