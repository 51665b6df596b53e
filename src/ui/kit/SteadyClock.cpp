/*
 * Reads the monotonic clock as fractional seconds since its own epoch.
 */
#include "ui/kit/SteadyClock.h"

#include <chrono>

namespace qv {

double steadyClockSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace qv
