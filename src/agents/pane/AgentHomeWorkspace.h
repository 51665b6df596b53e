#pragma once

#include "app/workspaces/Workspace.h"

#include <QUuid>

namespace qv {

// A standing agent's home folder as a workspace of its own: the folder named by the
// agent's upper-case UUID inside the homes' base folder, named after the agent, with the
// "person" icon. It is never added to the workspace list; its panes are kept under its id
// like any workspace's.
Workspace agentHomeWorkspace(const QString& base, const QUuid& agent, const QString& name);

} // namespace qv
