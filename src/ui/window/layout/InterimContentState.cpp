/*
 * Keeps one window's navigation: the work mode and the selected workspace live as text in the
 * preferences, while the route and the sidebar's visibility live in memory. A setter that finds a
 * real difference stores the value, lets ContentWiring react where the route or the selection
 * moved, and then emits changed(). Getters decode the stored text at each call, so nothing cached
 * has to be kept in step with the preferences.
 */
#include "InterimContentState.h"

#include "ContentWiring.h"

#include "app/workspaces/TildePath.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "ui/window/WorkMode.h"

namespace qv {

namespace {

const QString kWorkModeKey = QStringLiteral("qvone.workMode");
const QString kSelectedWorkspaceKey = QStringLiteral("qvone.selectedWorkspace");

// "flow" was code in earlier versions; anything unknown is agent.
WorkMode decodeWorkMode(const QString& raw)
{
    if (raw == QLatin1String("flow"))
        return WorkMode::code;
    return workModeFromRawValue(raw).value_or(WorkMode::agent);
}

AppRoute routeOf(WorkMode mode)
{
    switch (mode) {
    case WorkMode::agent: return AppRoute::make(AppRoute::agent);
    case WorkMode::code: return AppRoute::make(AppRoute::workspace);
    case WorkMode::chat: return AppRoute::make(AppRoute::chat);
    }
    return AppRoute::make(AppRoute::agent);
}

bool isModeRoute(AppRoute route)
{
    return route.kind() == AppRoute::workspace || route.kind() == AppRoute::agent || route.kind() == AppRoute::chat;
}

} // namespace

InterimContentState::InterimContentState(Preferences& defaults, WorkspaceStore* workspaces, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_workspaces(workspaces)
{
}

QString InterimContentState::workModeRaw() const
{
    return rawValue(decodeWorkMode(m_defaults.textValue(kWorkModeKey).value_or(QStringLiteral("agent"))));
}

// Text that names no mode is dropped before it can reach the preferences. The comparison uses the
// decoded value: a stored "flow" already reads as code, so setting code then writes nothing and
// emits nothing.
void InterimContentState::setWorkModeRaw(const QString& raw)
{
    const auto mode = workModeFromRawValue(raw);
    if (!mode || rawValue(*mode) == workModeRaw())
        return;
    // The write comes first because applyStoredWorkMode() reads the mode back from the
    // preferences. When that call moves the route, changed() is emitted twice, once by setRoute()
    // and once here.
    m_defaults.setText(kWorkModeKey, raw);
    applyStoredWorkMode();
    emit changed();
}

void InterimContentState::toggleSidebar()
{
    m_sidebarVisible = !m_sidebarVisible;
    emit changed();
}

void InterimContentState::setRoute(AppRoute route)
{
    if (route == m_route)
        return;
    const AppRoute old = m_route;
    // The new route is in place before the wiring runs, so a reaction that asks for route() sees
    // the new value and needs the old one as an argument. A reaction that sets the same route
    // again ends at the check above.
    m_route = route;
    ContentWiring::routeDidChange(*this, old, route);
    emit changed();
}

// Moves the route only when it is already one of the three mode routes; any other route stays put
// while the mode changes under it. A stored "flow", for example, leads from the agent route to the
// workspace route.
void InterimContentState::applyStoredWorkMode()
{
    if (isModeRoute(m_route))
        setRoute(routeOf(decodeWorkMode(workModeRaw())));
}

QString InterimContentState::selectedWorkspaceID() const
{
    return m_defaults.textValue(kSelectedWorkspaceKey).value_or(QString());
}

void InterimContentState::setSelectedWorkspaceID(const QString& path)
{
    // Paths are compared as stored text, without expanding a tilde, so two spellings of one folder
    // count as a change.
    if (path == selectedWorkspaceID())
        return;
    m_defaults.setText(kSelectedWorkspaceKey, path);
    ContentWiring::selectedWorkspaceDidChange(*this);
    emit changed();
}

// The fallback to the first workspace is not written back, so selectedWorkspaceID() can still
// return an empty or unmatched path while this returns a workspace.
std::optional<Workspace> InterimContentState::selectedWorkspace() const
{
    if (auto found = workspaceAtPath(selectedWorkspaceID()))
        return found;
    return firstWorkspace();
}

std::optional<Workspace> InterimContentState::workspaceAtPath(const QString& path) const
{
    return m_workspaces ? m_workspaces->workspaceAtPath(expandTilde(path)) : std::nullopt;
}

std::optional<Workspace> InterimContentState::firstWorkspace() const
{
    if (!m_workspaces || m_workspaces->workspaces().isEmpty())
        return std::nullopt;
    return m_workspaces->workspaces().first();
}

} // namespace qv
