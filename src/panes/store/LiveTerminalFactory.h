#pragma once

#include "panes/store/LiveTerminal.h"
#include "panes/store/LiveTerminalLaunch.h"

#include <memory>

namespace qv {

// Builds terminal pane sessions for the store: the app hands in one that makes real
// terminal sessions, tests one that makes their own.
class LiveTerminalFactory {
public:
    virtual ~LiveTerminalFactory() = default;
    // The session, already running its process.
    virtual std::unique_ptr<LiveTerminal> make(const LiveTerminalLaunch& launch) = 0;
};

} // namespace qv
