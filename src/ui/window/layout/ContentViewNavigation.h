#pragma once

#include "ui/window/layout/ContentNavigation.h"

#include <QObject>
#include <QPointer>

namespace qv {

class ContentView;
class SessionStore;
class WorkspaceStore;

// The window's state object seen through what the body reads and writes, with the body's
// reactions attached: a route change (settings' return route, the areas it mounts, the
// overlays it closes), a change of the selected agent, a new hand-off draft and a change of
// the selected workspace (the prewarmed shells) each run their ContentWiring step. It keeps
// the values last seen, so each step gets the old one. Emits `changed` after each.
class ContentViewNavigation : public QObject, public ContentNavigation {
    Q_OBJECT
public:
    ContentViewNavigation(ContentView& content, WorkspaceStore& workspaces, SessionStore* panes,
                          QObject* parent = nullptr);

    AppRoute route() const override;
    std::optional<PaneOverlay> overlay() const override;
    void setSettingsReturnRoute(AppRoute route) override;
    bool agentPaneMounted() const override;
    bool chatPaneMounted() const override;
    // The state object mounts the areas itself as its route changes.
    void markAgentPaneMounted() override {}
    void markChatPaneMounted() override {}
    void closeOverlay() override;
    void showHandoff() override;
    QString selectedWorkspaceID() const override;
    void setSelectedWorkspaceID(const QString& path) override;
    std::optional<Workspace> selectedWorkspace() const override;
    std::optional<Workspace> workspaceAtPath(const QString& path) const override;
    std::optional<Workspace> firstWorkspace() const override;
    bool hasSelectedAgent() const override;
    void openNewAgentEditor() override;
    void openLaunchWizard(const QString& workspacePath) override;
    void focusSession(const QUuid& session) override;
    void activatePrewarm(const Workspace& workspace) override;
    void discardAllPrewarmedShells() override;
    void applyStoredWorkMode() override;
    // The notch island is not built yet: push-to-talk reads off, so the fn setup sheet never
    // opens by itself.
    bool fnPushToTalkEnabled() const override { return false; }
    bool axTrusted() const override { return false; }
    bool fnOnboarded() const override;
    bool globalFnEnabled() const override;
    void setShowFnSetup(bool show) override;

signals:
    void changed();

private:
    void routeMaybeChanged();
    void selectionMaybeChanged();
    void handoffMaybeChanged();

    ContentView& m_content;
    WorkspaceStore& m_workspaces;
    QPointer<SessionStore> m_panes;
    AppRoute m_seenRoute;
    QString m_seenAgentID;
    QString m_seenWorkspaceID;
    std::optional<QUuid> m_seenDraft;
};

} // namespace qv
