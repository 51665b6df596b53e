#pragma once

#include "terminal/session/SessionActivity.h"

namespace qv {

// Which of the palette's status colours a terminal pane's dot shows; views map each tone to
// their palette (statusRunning, warning, statusIdle, statusFailed).
enum class SessionStatusTone { running, needsInput, idle, failed };

// Working runs, waiting for the user warns, idle and a clean exit are idle, any other exit
// failed.
SessionStatusTone statusTone(const SessionActivity& activity);
// The exit strip's dot: 0 is idle, anything else failed.
SessionStatusTone exitTone(int exitCode);

} // namespace qv
