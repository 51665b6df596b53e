#include "Perf.h"

#include "ModeSwitchTrace.h"
#include "PerfSampler.h"
#include "PerfSink.h"
#include "PerfStats.h"
#include "base/AppFlavor.h"

#include <QDateTime>

#include <algorithm>
#include <mutex>

#include <unistd.h>

namespace qv::Perf {

namespace {

std::mutex g_launchLock;
std::optional<PerfToken> g_launchToken;

} // namespace

bool isMainThread()
{
    // On Linux the main thread's id is the process id.
    thread_local const bool isMain = ::gettid() == ::getpid();
    return isMain;
}

namespace detail {

PerfToken beginLive(PerfSignpostID id, PerfAttrs&& attrs)
{
    bool pushed = false;
    if (isMainThread()) {
        PerfSampler& sampler = PerfSampler::shared();
        const auto dropped = sampler.pushMainInterval(rawValue(id));
        pushed = true;
        if (dropped && !sampler.markDepthWarned()) {
            qCCritical(logger(PerfCategory::sampler),
                       "main-interval stack hit %ld; dropped %s — an interval was begun without an end",
                       long(PerfSampler::kMainIntervalDepth), perfSignpostNameText(*dropped));
        }
    }
    return PerfToken{PerfSignpost{id}, uptimeNanoseconds(), true, std::move(attrs), pushed};
}

void endLive(const PerfToken& token, const PerfAttrs& attrs)
{
    const uint16_t raw = rawValue(token.signpost.id);
    if (token.pushedOnMain)
        PerfSampler::shared().popMainInterval(raw);
    const uint64_t now = uptimeNanoseconds();
    const double ms = double(now - token.startedAt) / 1e6;
    PerfStats::shared().record(raw, ms);
    PerfSink::shared().enqueueAt(now, PerfSink::Kind::interval, raw, ms, PerfAttrs::merged(token.attrs, attrs));
}

void eventLive(PerfSignpostID id, std::optional<double> ms, PerfAttrs&& attrs)
{
    PerfSink::shared().enqueue(PerfSink::Kind::event, rawValue(id), ms, std::move(attrs));
}

void bodyEvalLive(const char* name)
{
    PerfCounters::shared().recordBodyEval(name);
    // The signpost of the Mac has no equivalent here; the render log's debug level stands
    // in, without the view's name, as there.
    if (level() >= 2)
        qCDebug(logger(PerfCategory::render), "render.body");
    ModeSwitchTrace::countBody(name);
}

} // namespace detail

const char* viewBodyName(QStringView text)
{
    static constexpr const char* names[] = {"ContentView",      "SidebarView",  "WorkModeToggle",
                                            "AgentPaneView",    "ChatModePane", "ChatComposerView",
                                            "ComposerHost",     "TerminalPaneView", "WelcomeView"};
    for (const char* name : names) {
        if (text == QLatin1String(name))
            return name;
    }
    return nullptr;
}

std::optional<PerfToken> launchToken()
{
    std::lock_guard lock(g_launchLock);
    return g_launchToken;
}

void setLaunchToken(std::optional<PerfToken> token)
{
    std::lock_guard lock(g_launchLock);
    g_launchToken = std::move(token);
}

std::optional<PerfToken> takeLaunchToken()
{
    std::lock_guard lock(g_launchLock);
    return std::exchange(g_launchToken, std::nullopt);
}

void bootstrap()
{
    if (level() == 0)
        return;
    // Built now so neither happens later inside a measured path.
    signpostNames();
    processStart();
    PerfSink::shared().open();
    PerfSampler& sampler = PerfSampler::shared();
    sampler.withLifecycle([&sampler](PerfSampler::Lifecycle& lifecycle) { sampler.start(lifecycle); });
    setLaunchToken(begin(PerfSignpostID::appLaunch,
                         {{QStringLiteral("flavor"), AppFlavor::current().rawValue()},
                          {QStringLiteral("build"), QStringLiteral("release")}}));
}

void markTerminate()
{
    if (level() == 0)
        return;
    const qint64 ms = processStart().msecsTo(QDateTime::currentDateTimeUtc());
    // The sampler stops first and lets a tick in progress finish, so no sample row can come
    // after the mark; the close drains what is pending synchronously, so the file ends with it.
    PerfSampler::shared().stop();
    event(PerfSignpostID::appTerminate, std::nullopt, {{QStringLiteral("ms"), qint64(std::max<qint64>(ms, 0))}});
    PerfSink::shared().close();
}

} // namespace qv::Perf
