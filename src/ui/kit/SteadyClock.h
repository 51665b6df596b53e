#pragma once

#include <functional>

namespace qv {

// Seconds on a clock that never jumps (not wall time), for the short guards of floating
// panels. Owners take one as a function so tests can drive time by hand.
using SteadyClock = std::function<double()>;

// The process's monotonic clock.
double steadyClockSeconds();

} // namespace qv
