#pragma once

#include "app/shell/AppDestination.h"

#include <QUuid>

#include <optional>

namespace qv {

class ContentNavigation;
struct WorkspaceAddOutcome;

// The content view's reactions to its own state, and the work it does once it is on
// screen. Each is a plain function over the navigation state, so the window's state object
// calls them from its change handlers and tests call them directly.
namespace ContentWiring {

// Records where settings returns to, mounts the area of the new route for good, and closes
// the overlays that do not survive the move: the agent editor on any route change, the
// launch wizard and the hand-off unless the new route is the workspace.
void routeDidChange(ContentNavigation& nav, AppRoute oldRoute, AppRoute newRoute);
// A change of the selected agent closes the agent editor and nothing else.
void selectedAgentDidChange(ContentNavigation& nav);
// A published or replaced draft shows the hand-off; a cleared one changes nothing.
void handoffDraftDidChange(ContentNavigation& nav, std::optional<QUuid> oldDraft, std::optional<QUuid> newDraft);
// Keeps the prewarmed shells for the selected workspace, or drops them all without one.
void selectedWorkspaceDidChange(ContentNavigation& nav);
// Once the window is up: a stored selection that no longer resolves becomes the first
// workspace's path (or "" without any), the stored mode sets the route, the prewarmed shells
// follow the selection and the fn setup sheet opens on a first launch that needs it.
void prepareWindow(ContentNavigation& nav);

// The end of the empty code area's "Add Workspace": selects the last chosen folder that the
// store holds. A refused folder (the disk root, the home folder, a secret folder) is never
// selected: the selection stays and the store's notice says why. True when it moved.
bool selectAddedWorkspace(ContentNavigation& nav, const WorkspaceAddOutcome& outcome);

} // namespace ContentWiring

} // namespace qv
