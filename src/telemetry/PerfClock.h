#pragma once

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <time.h>

namespace qv::Perf {

// Monotonic nanoseconds for durations: does not jump with the wall clock and, like the
// uptime clock it stands in for, does not run while the machine sleeps.
inline uint64_t uptimeNanoseconds()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// The moment the kernel records as this process's start (in UTC), computed once; the
// current time if the kernel cannot say. Uptimes in telemetry are counted from it.
QDateTime processStart();

// Process start from its stat line's start ticks (clock ticks after boot), given the
// tick rate and the wall and boot clocks read at one moment; none when the line lacks it.
std::optional<QDateTime> processStartFromStat(const QByteArray& statLine, long ticksPerSecond,
                                              int64_t wallNowMs, int64_t sinceBootNowMs);

} // namespace qv::Perf
