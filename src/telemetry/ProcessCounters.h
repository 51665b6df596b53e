#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace qv {

// The kernel's running counts for this process, read in one go each sampler tick. Linux has
// no source for wake-ups, Mach system calls or energy; those stay 0.
struct ProcessCounters {
    uint64_t userNs = 0;           // /proc/self/stat utime
    uint64_t systemNs = 0;         // stat stime
    uint64_t resident = 0;         // status VmRSS, bytes
    uint64_t footprint = 0;        // status RssAnon + VmSwap, bytes (smaps_rollup Private_Dirty + Swap on
                                   // kernels without RssAnon); 0 when unreadable
    int64_t threads = 0;           // stat num_threads
    uint64_t contextSwitches = 0;  // status voluntary + nonvoluntary context switches
    uint64_t wakeups = 0;
    uint64_t machSyscalls = 0;
    uint64_t unixSyscalls = 0;
    uint64_t faults = 0;           // stat minflt + majflt
    uint64_t energy = 0;

    bool operator==(const ProcessCounters&) const = default;

    // None when the stat file cannot be read or parsed.
    static std::optional<ProcessCounters> read();
    // Whether a status text has the RssAnon line (kernels from 4.5 on).
    static bool hasAnonymousResident(const QByteArray& status);
    static std::optional<ProcessCounters> fromProc(const QByteArray& stat, const QByteArray& status,
                                                   const QByteArray& smapsRollup, long ticksPerSecond);
};

} // namespace qv
