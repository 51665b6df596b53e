/*
 * Adapts ContentView and the two stores to the ContentNavigation interface, and turns their coarse
 * change signals into ContentWiring steps. A signal from the content or the pane store lands in
 * one of the MaybeChanged slots, which compares the current value with the one last seen, runs the
 * matching step if they differ, and then emits changed so that listeners read the state again. The
 * remaining methods forward to the content or a store, with some translation of paths, ids and
 * absent stores on the way.
 */
#include "ContentViewNavigation.h"

#include "ContentWiring.h"

#include "app/workspaces/TildePath.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/AppFlavor.h"
#include "panes/store/LiveTerminal.h"
#include "panes/store/SessionStore.h"
#include "ui/window/content/ContentView.h"

namespace qv {

namespace {

// A missing store and a store without a draft give the same empty result, so callers need not tell
// them apart.
std::optional<QUuid> draftID(const SessionStore* panes)
{
    if (!panes || !panes->handoffDraft())
        return std::nullopt;
    return panes->handoffDraft()->id;
}

} // namespace

// The seen values start from the current state, so what is already there at construction does not
// count as a change and runs no step. The content and the workspace store are held by reference
// and must outlive this object.
ContentViewNavigation::ContentViewNavigation(ContentView& content, WorkspaceStore& workspaces, SessionStore* panes,
                                             QObject* parent)
    : QObject(parent),
      m_content(content),
      m_workspaces(workspaces),
      m_panes(panes),
      m_seenRoute(content.route()),
      m_seenAgentID(content.selectedAgentID()),
      m_seenWorkspaceID(content.selectedWorkspaceID()),
      m_seenDraft(draftID(panes))
{
    connect(&content, &ContentView::routeChanged, this, &ContentViewNavigation::routeMaybeChanged);
    // An overlay change has no wiring step, so it is passed straight on.
    connect(&content, &ContentView::overlayChanged, this, &ContentViewNavigation::changed);
    connect(&content, &ContentView::selectionChanged, this, &ContentViewNavigation::selectionMaybeChanged);
    if (panes)
        connect(panes, &SessionStore::handoffDraftChanged, this, &ContentViewNavigation::handoffMaybeChanged);
}

void ContentViewNavigation::routeMaybeChanged()
{
    const AppRoute now = m_content.route();
    // The signal came without a different route. The step is skipped, but listeners are still
    // told.
    if (now == m_seenRoute) {
        emit changed();
        return;
    }
    // The new route is stored before the step runs, because the step may close the overlay and
    // cause further signals; a nested call then finds nothing new. Going from workspace to
    // settings, old is workspace, which the step records as the return route.
    const AppRoute old = std::exchange(m_seenRoute, now);
    ContentWiring::routeDidChange(*this, old, now);
    emit changed();
}

// One signal stands for both the agent and the workspace selection, so both are checked. If both
// moved, both steps run, the agent's first, followed by a single changed.
void ContentViewNavigation::selectionMaybeChanged()
{
    if (const QString agent = m_content.selectedAgentID(); agent != m_seenAgentID) {
        m_seenAgentID = agent;
        ContentWiring::selectedAgentDidChange(*this);
    }
    if (const QString workspace = m_content.selectedWorkspaceID(); workspace != m_seenWorkspaceID) {
        m_seenWorkspaceID = workspace;
        ContentWiring::selectedWorkspaceDidChange(*this);
    }
    emit changed();
}

void ContentViewNavigation::handoffMaybeChanged()
{
    const auto now = draftID(m_panes);
    // Drafts are compared by id, so a draft republished under the same id runs no step. Replacing
    // A with B passes A as old and B as new; clearing B passes B and an empty value.
    if (now != m_seenDraft) {
        const auto old = std::exchange(m_seenDraft, now);
        ContentWiring::handoffDraftDidChange(*this, old, now);
    }
    emit changed();
}

AppRoute ContentViewNavigation::route() const
{
    return m_content.route();
}

std::optional<PaneOverlay> ContentViewNavigation::overlay() const
{
    return m_content.overlay();
}

void ContentViewNavigation::setSettingsReturnRoute(AppRoute route)
{
    m_content.setSettingsReturnRoute(route);
}

bool ContentViewNavigation::agentPaneMounted() const
{
    return m_content.agentPaneMounted();
}

bool ContentViewNavigation::chatPaneMounted() const
{
    return m_content.chatPaneMounted();
}

void ContentViewNavigation::closeOverlay()
{
    m_content.closeOverlay();
}

void ContentViewNavigation::showHandoff()
{
    m_content.showHandoff();
}

QString ContentViewNavigation::selectedWorkspaceID() const
{
    return m_content.selectedWorkspaceID();
}

void ContentViewNavigation::setSelectedWorkspaceID(const QString& path)
{
    m_content.setSelectedWorkspaceID(path);
}

std::optional<Workspace> ContentViewNavigation::selectedWorkspace() const
{
    return m_content.selectedWorkspace();
}

// The path may start with "~", so it is expanded before the store is asked.
std::optional<Workspace> ContentViewNavigation::workspaceAtPath(const QString& path) const
{
    return m_workspaces.workspaceAtPath(expandTilde(path));
}

std::optional<Workspace> ContentViewNavigation::firstWorkspace() const
{
    // first() must not be called on an empty list, hence the check.
    if (m_workspaces.workspaces().isEmpty())
        return std::nullopt;
    return m_workspaces.workspaces().first();
}

bool ContentViewNavigation::hasSelectedAgent() const
{
    return m_content.selectedAgent().has_value();
}

void ContentViewNavigation::openNewAgentEditor()
{
    m_content.openAgentEditor(AgentEditorTarget::newProfile());
}

void ContentViewNavigation::openLaunchWizard(const QString& workspacePath)
{
    m_content.openLaunchWizard(workspacePath);
}

// Looks the live terminal up by id and copies what the window needs into a summary. Without a
// store, or when the session is no longer found, the call does nothing.
void ContentViewNavigation::focusSession(const QUuid& session)
{
    if (!m_panes)
        return;
    LiveTerminal* terminal = m_panes->terminalSession(session);
    if (!terminal)
        return;
    TerminalPaneSummary summary;
    summary.id = terminal->id();
    summary.agent = terminal->agent();
    summary.workspaceID = terminal->workspaceID();
    if (const QObject* object = terminal->sessionObject()) {
        // The profile is read as a property by name. An object without it yields a null id, and
        // profileID then stays empty, meaning no standing agent.
        const QUuid profile = object->property("profileID").toUuid();
        if (!profile.isNull())
            summary.profileID = profile;
    }
    m_content.focusSession(summary);
}

void ContentViewNavigation::activatePrewarm(const Workspace& workspace)
{
    if (m_panes)
        m_panes->activatePrewarm(workspace);
}

void ContentViewNavigation::discardAllPrewarmedShells()
{
    if (!m_panes)
        return;
    // The shells go before the mark that names their workspace is cleared.
    m_panes->discardPrewarmedShells();
    m_panes->setActivePrewarmWorkspaceID(std::nullopt);
}

// Replays the current mode as if it had just been switched to, which sets the route from it.
void ContentViewNavigation::applyStoredWorkMode()
{
    m_content.modeDidSwitch(m_content.workMode());
}

bool ContentViewNavigation::fnOnboarded() const
{
    return m_content.fnOnboarded();
}

bool ContentViewNavigation::globalFnEnabled() const
{
    return AppFlavor::isGlobalFnEnabled();
}

void ContentViewNavigation::setShowFnSetup(bool show)
{
    m_content.setShowFnSetup(show);
}

} // namespace qv
