#include "terminal/ModeSwitchTerminalTiming.h"

#include "telemetry/ModeSwitchTrace.h"

namespace qv {

bool ModeSwitchTerminalTiming::tracing() const
{
    return ModeSwitchTrace::isActive();
}

void ModeSwitchTerminalTiming::note(const QString& name, double milliseconds)
{
    // Every pane shown or hidden by one switch adds to the same timing.
    ModeSwitchTrace::addTiming(name, milliseconds);
}

void ModeSwitchTerminalTiming::installShared()
{
    static ModeSwitchTerminalTiming shared;
    TerminalModeSwitchTiming::install(&shared);
}

} // namespace qv
