/*
 * Works out when this process started by combining the start ticks in its kernel stat line with
 * the current wall and boot clocks. The arithmetic takes all its inputs as arguments, while the
 * wrapper gathers the real ones on the first call and keeps the answer for the life of the
 * process.
 */
#include "PerfClock.h"

#include "ProcStatLine.h"

#include <unistd.h>

namespace qv::Perf {

std::optional<QDateTime> processStartFromStat(const QByteArray& statLine, long ticksPerSecond,
                                              int64_t wallNowMs, int64_t sinceBootNowMs)
{
    const auto line = ProcStatLine::parse(statLine);
    if (!line || ticksPerSecond <= 0)
        return std::nullopt;
    const auto ticks = line->unsignedField(22);
    if (!ticks)
        return std::nullopt;
    // Boot time is the wall clock minus the time since boot; the process started its
    // tick count after that.
    const int64_t startAfterBootMs = int64_t(*ticks / uint64_t(ticksPerSecond)) * 1000
        + int64_t(*ticks % uint64_t(ticksPerSecond)) * 1000 / ticksPerSecond;
    // At 100 ticks per second, 12345 ticks give 123 * 1000 + 45 * 1000 / 100 = 123450 ms. A start
    // later than the boot clock reading is refused.
    if (startAfterBootMs > sinceBootNowMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(wallNowMs - (sinceBootNowMs - startAfterBootMs), Qt::UTC);
}

QDateTime processStart()
{
    static const QDateTime start = [] {
        const QByteArray stat = readKernelFile("/proc/self/stat");
        timespec wall{}, boot{};
        ::clock_gettime(CLOCK_REALTIME, &wall);
        ::clock_gettime(CLOCK_BOOTTIME, &boot);
        const int64_t wallMs = int64_t(wall.tv_sec) * 1000 + wall.tv_nsec / 1000000;
        const int64_t bootMs = int64_t(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
        if (auto t = processStartFromStat(stat, ::sysconf(_SC_CLK_TCK), wallMs, bootMs))
            return *t;
        return QDateTime::currentDateTimeUtc();
    }();
    return start;
}

} // namespace qv::Perf
