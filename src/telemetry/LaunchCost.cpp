#include "telemetry/LaunchCost.h"

#include "telemetry/PerfClock.h"
#include "telemetry/log/PerfCategory.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstring>
#include <utility>
#include <vector>

namespace qv::LaunchCost {

namespace {
struct Milestone {
    const char* name;
    qint64 ms;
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
    list.push_back({milestone, Perf::processStart().msecsTo(QDateTime::currentDateTimeUtc()), false});
    // The log's rules are read with the application object: a milestone before it waits for
    // the first one after.
    if (!QCoreApplication::instance())
        return;
    const QLoggingCategory& log = Perf::logger(PerfCategory::app);
    if (!log.isDebugEnabled())
        return;
    for (Milestone& m : list)
        if (!std::exchange(m.logged, true))
            qCDebug(log, "launch cost: %s at %lld ms", m.name, static_cast<long long>(m.ms));
}

} // namespace qv::LaunchCost
