#pragma once

#include "app/workspaces/CodingAgent.h"
#include "panes/PaneKind.h"

#include <optional>

namespace qv {

// "pane_opened" with "kind" and, only when an agent is given, "agent" (raw values). Every
// path that opens a pane sends it once the pane exists; restoring does not.
void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent = std::nullopt);
// "pane_closed" with "kind". Only closing one pane sends it; closing a tab, a workspace or
// every pane does not.
void trackPaneClosed(PaneKind kind);

} // namespace qv
