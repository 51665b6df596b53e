#pragma once

#include "app/shell/AppDestination.h"
#include "app/workspaces/Workspace.h"
#include "panes/PaneOverlay.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// What the content view's wiring reads and writes of the window's navigation state and of
// the stores beside it. The window's state object implements it; tests give a small fake.
// Every call is on the main thread. The animated calls (`closeOverlay`, `showHandoff`) run
// inside the selection animation, or without one under reduce motion; that is the
// implementer's business.
class ContentNavigation {
public:
    virtual ~ContentNavigation() = default;

    virtual AppRoute route() const = 0;
    virtual std::optional<PaneOverlay> overlay() const = 0;
    virtual void setSettingsReturnRoute(AppRoute route) = 0;
    // Whether the agent and chat areas were ever shown; both flags only ever turn on.
    virtual bool agentPaneMounted() const = 0;
    virtual bool chatPaneMounted() const = 0;
    virtual void markAgentPaneMounted() = 0;
    virtual void markChatPaneMounted() = 0;
    // The overlay goes, then the pending hand-off draft.
    virtual void closeOverlay() = 0;
    // The workspace route with the hand-off on top.
    virtual void showHandoff() = 0;

    // The stored selection, as written (a "~" path is allowed).
    virtual QString selectedWorkspaceID() const = 0;
    virtual void setSelectedWorkspaceID(const QString& path) = 0;
    // The stored selection resolved: the workspace it names, else the first one.
    virtual std::optional<Workspace> selectedWorkspace() const = 0;
    virtual std::optional<Workspace> workspaceAtPath(const QString& path) const = 0;
    virtual std::optional<Workspace> firstWorkspace() const = 0;

    // Whether an agent profile is selected (the first one stands in for a stale choice).
    virtual bool hasSelectedAgent() const = 0;

    // The openers the empty states and the dashboard reach.
    virtual void openNewAgentEditor() = 0;
    virtual void openLaunchWizard(const QString& workspacePath) = 0;
    // Brings a terminal pane to the front: its workspace or its agent, then the pane.
    virtual void focusSession(const QUuid& session) = 0;

    // The prewarmed shells of the store of live panes.
    virtual void activatePrewarm(const Workspace& workspace) = 0;
    // Every pool goes and the prewarm mark is cleared.
    virtual void discardAllPrewarmedShells() = 0;

    // Applies the stored work mode to the route, as the window's start does.
    virtual void applyStoredWorkMode() = 0;
    // The notch island's state and the fn setup sheet.
    virtual bool fnPushToTalkEnabled() const = 0;
    virtual bool axTrusted() const = 0;
    virtual bool fnOnboarded() const = 0;
    virtual bool globalFnEnabled() const = 0;
    virtual void setShowFnSetup(bool show) = 0;
};

} // namespace qv
