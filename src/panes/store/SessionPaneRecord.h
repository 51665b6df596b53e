#pragma once

#include "panes/store/BrowserPaneSnapshot.h"
#include "panes/store/FilesPaneSnapshot.h"
#include "panes/store/SimulatorPaneSnapshot.h"
#include "panes/store/TerminalPaneSnapshot.h"
#include "panes/store/ThreadPaneSnapshot.h"

#include <variant>

namespace qv {

// One stored pane of the session snapshot. Canvas panes are not stored: they do not come
// back after a restart.
using SessionPaneRecord =
    std::variant<TerminalPaneSnapshot, BrowserPaneSnapshot, ThreadPaneSnapshot, SimulatorPaneSnapshot, FilesPaneSnapshot>;

} // namespace qv
