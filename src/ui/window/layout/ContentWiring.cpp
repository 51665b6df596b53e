/*
 * Holds the rules for how the window reacts to a changed route, agent, draft or workspace, as
 * stateless functions that act through ContentNavigation. prepareWindow runs once at the start and
 * reuses the workspace reaction, and selectAddedWorkspace finishes the adding of a folder.
 */
#include "ContentWiring.h"

#include "ContentNavigation.h"

#include "app/workspaces/TildePath.h"
#include "app/workspaces/WorkspaceStore.h"

namespace qv::ContentWiring {

namespace {

bool isAgentEditor(const std::optional<PaneOverlay>& overlay)
{
    return overlay && overlay->overlay() == PaneOverlay::Case::agentEditor;
}

} // namespace

void routeDidChange(ContentNavigation& nav, AppRoute oldRoute, AppRoute newRoute)
{
    // Moving within settings must not overwrite the return route with settings itself.
    if (newRoute.kind() == AppRoute::settings && oldRoute.kind() != AppRoute::settings)
        nav.setSettingsReturnRoute(oldRoute);
    if (newRoute.kind() == AppRoute::chat)
        nav.markChatPaneMounted();
    if (newRoute.kind() == AppRoute::agent)
        nav.markAgentPaneMounted();
    const auto overlay = nav.overlay();
    if (!overlay)
        return;
    // With the wizard open, chat to workspace keeps it and workspace to chat closes it.
    if (isAgentEditor(overlay) || newRoute.kind() != AppRoute::workspace)
        nav.closeOverlay();
}

void selectedAgentDidChange(ContentNavigation& nav)
{
    if (isAgentEditor(nav.overlay()))
        nav.closeOverlay();
}

void handoffDraftDidChange(ContentNavigation& nav, std::optional<QUuid>, std::optional<QUuid> newDraft)
{
    if (newDraft)
        nav.showHandoff();
}

void selectedWorkspaceDidChange(ContentNavigation& nav)
{
    if (const auto workspace = nav.selectedWorkspace())
        nav.activatePrewarm(*workspace);
    else
        nav.discardAllPrewarmedShells();
}

void prepareWindow(ContentNavigation& nav)
{
    if (!nav.workspaceAtPath(nav.selectedWorkspaceID())) {
        const auto first = nav.firstWorkspace();
        nav.setSelectedWorkspaceID(first ? expandTilde(first->path) : QString());
    }
    nav.applyStoredWorkMode();
    // Called directly, because a stored selection that still resolves produces no change to react
    // to.
    selectedWorkspaceDidChange(nav);
    if (nav.fnPushToTalkEnabled() && !nav.fnOnboarded() && !nav.axTrusted() && nav.globalFnEnabled())
        nav.setShowFnSetup(true);
}

bool selectAddedWorkspace(ContentNavigation& nav, const WorkspaceAddOutcome& outcome)
{
    if (!outcome.lastHeld)
        return false;
    // Looked up again, so that only a workspace the store holds now gets selected.
    const auto held = nav.workspaceAtPath(expandTilde(outcome.lastHeld->path));
    if (!held)
        return false;
    nav.setSelectedWorkspaceID(expandTilde(held->path));
    return true;
}

} // namespace qv::ContentWiring
