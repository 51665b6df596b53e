#include "telemetry/LaunchCost.h"

#include "telemetry/PerfClock.h"
#include "telemetry/log/PerfCategory.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace qv::LaunchCost {

namespace {
struct Milestone {
    const char* name;
    qint64 ms;
    qint64 threadCpuMs; // of the thread that marked it: the GUI thread's share of a busy machine
    bool logged;
};
std::vector<Milestone>& milestones()
{
    static std::vector<Milestone> list;
    return list;
}
} // namespace

void mark(const char* milestone)
{
    auto& list = milestones();
    for (const Milestone& m : list)
        if (std::strcmp(m.name, milestone) == 0)
            return;
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    list.push_back({milestone, Perf::processStart().msecsTo(QDateTime::currentDateTimeUtc()),
                    qint64(cpu.tv_sec) * 1000 + cpu.tv_nsec / 1'000'000, false});
    // The log's rules are read with the application object: a milestone before it waits for
    // the first one after.
    if (!QCoreApplication::instance())
        return;
    const QLoggingCategory& log = Perf::logger(PerfCategory::app);
    if (!log.isDebugEnabled())
        return;
    for (Milestone& m : list)
        if (!std::exchange(m.logged, true))
            qCDebug(log, "launch cost: %s at %lld ms (%lld ms of its thread's CPU)", m.name, static_cast<long long>(m.ms),
                    static_cast<long long>(m.threadCpuMs));
}

} // namespace qv::LaunchCost
