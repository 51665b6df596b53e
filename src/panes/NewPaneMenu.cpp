/*
 * Runs a new-pane menu's actions by driving its openers in a fixed order. Actions that open beside
 * the anchor call prepare first, which moves focus and then runs the before-create hook; a new tab
 * runs just the hook. Terminals are created, placed, given their web surface and reported here,
 * while the other kinds go through a single opener call. Without openers the actions return before
 * the hook runs.
 */
#include "NewPaneMenu.h"

namespace qv {

QString NewPaneMenu::workspaceID() const
{
    return workspace.id();
}

void NewPaneMenu::prepare() const
{
    if (anchorPaneID && openers)
        openers->focusPane(*anchorPaneID);
    if (onBeforeCreate)
        onBeforeCreate();
}

void NewPaneMenu::openTerminal(CodingAgent agent, SplitAxis axis) const
{
    if (!openers)
        return;
    prepare();
    const QUuid session = openers->openTerminal(agent, workspace);
    // Placement needs the id openTerminal returned, and precedes openWebSurface, whose browser
    // pane goes beside the tool.
    openers->insertSession(workspaceID(), axis, session);
    openers->openWebSurface(session, workspace);
    openers->trackPaneOpened(PaneKind::terminal, agent);
}

void NewPaneMenu::openShellTab() const
{
    openTab(CodingAgent::shell);
}

void NewPaneMenu::openTab(CodingAgent agent) const
{
    if (!openers)
        return;
    // A new tab is not "beside" anything: the anchor keeps its focus.
    if (onBeforeCreate)
        onBeforeCreate();
    const QUuid session = openers->openTerminal(agent, workspace);
    openers->addTab(workspaceID(), session);
    openers->openWebSurface(session, workspace);
    openers->trackPaneOpened(PaneKind::terminal, agent);
}

void NewPaneMenu::openPane(StoreOpener opener) const
{
    // A null opener is refused before prepare, so focus stays put.
    if (!openers || !opener)
        return;
    prepare();
    (openers->*opener)(SplitAxis::vertical, workspace);
}

void NewPaneMenu::openBrowser() const
{
    if (!openers)
        return;
    prepare();
    openers->openBrowser(SplitAxis::vertical, workspace, std::nullopt);
}

void NewPaneMenu::openThread() const
{
    if (!openers)
        return;
    prepare();
    openers->openThread(SplitAxis::vertical, workspace, openers->preferredThreadProvider());
}

void NewPaneMenu::openSimulator() const
{
    openPane(&NewPaneOpeners::openSimulator);
}

} // namespace qv
