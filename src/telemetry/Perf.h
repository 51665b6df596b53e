#pragma once

// The telemetry operations every area calls:
//
//   auto token = Perf::begin(PerfSignpostID::storeSave, {{"file", name}});
//   ...
//   Perf::end(token, {{"bytes", n}});
//   Perf::event(PerfSignpostID::appHang, 320.0);
//   Perf::count(PerfCounter::ptyBytes, chunk.size());
//
// With telemetry off ("QVONE_PERF" unset) each costs one load and a comparison.

#include "PerfAttrs.h"
#include "PerfClock.h"
#include "PerfCounter.h"
#include "PerfCounters.h"
#include "PerfLevel.h"
#include "PerfSignpostID.h"
#include "PerfToken.h"
#include "telemetry/log/PerfCategory.h"

#include <QMap>
#include <QString>

#include <optional>

namespace qv {
struct PerfSnapshot;
}

namespace qv::Perf {

namespace detail {
PerfToken beginLive(PerfSignpostID id, PerfAttrs&& attrs);
void endLive(const PerfToken& token, const PerfAttrs& attrs);
void eventLive(PerfSignpostID id, std::optional<double> ms, PerfAttrs&& attrs);
void bodyEvalLive(const char* name);
} // namespace detail

// Begins a named interval. On the main thread the interval is also pushed onto the
// main-thread interval stack, so a hang can say what the main thread was doing.
inline PerfToken begin(PerfSignpostID id, PerfAttrs attrs = {})
{
    if (level() == 0)
        return PerfToken::inert(id, std::move(attrs));
    return detail::beginLive(id, std::move(attrs));
}

// An interval too frequent for the normal level, live only at level 2 (verbose): the chat
// engine's "chat.parse", taken for every batch of lines an agent tool prints.
inline PerfToken beginVerbose(PerfSignpostID id, PerfAttrs attrs = {})
{
    if (level() < 2)
        return PerfToken::inert(id, std::move(attrs));
    return detail::beginLive(id, std::move(attrs));
}

// Ends an interval from any thread: its duration goes to the statistics and a row with the
// begin attributes followed by these goes to the sink. Ending a token (or a copy of it)
// twice records the interval twice.
inline void end(const PerfToken& token, const PerfAttrs& attrs = PerfAttrs::empty())
{
    if (level() == 0 || token.isInert())
        return;
    detail::endLive(token, attrs);
}

// A named moment, with an optional duration, written to the sink only.
inline void event(PerfSignpostID id, std::optional<double> ms = std::nullopt, PerfAttrs attrs = {})
{
    if (level() == 0)
        return;
    detail::eventLive(id, ms, std::move(attrs));
}

// Adds to a counter (wrapping around on overflow).
inline void count(PerfCounter counter, int64_t amount = 1)
{
    if (level() == 0)
        return;
    PerfCounters::shared().add(counter, amount);
}

// One rebuild of a view's content, called where the view rebuilds it with a static name
// ("ContentView"): counted per view, an event of the render log at the verbose level, and
// fed to an open mode-switch trace. Main thread only. The count is keyed by the text's
// address, so pass a literal that lives as long as the process.
inline void bodyEval(const char* name)
{
    // No trace is ever opened with telemetry off, so there is nothing to feed either.
    if (level() == 0)
        return;
    detail::bodyEvalLive(name);
}

// The static name of a view that reports its rebuilds, for callers that only have its text
// (views written in QML); none for a name outside the list.
const char* viewBodyName(QStringView text);

// The "app.launch" interval opened by bootstrap(), until the first frame takes it.
std::optional<PerfToken> launchToken();
void setLaunchToken(std::optional<PerfToken> token);
std::optional<PerfToken> takeLaunchToken();

// The launch marks reached so far: mark name to milliseconds since the process started.
QMap<QString, double> marks();
void setMark(const QString& name, double ms);

// Everything telemetry knows at this moment, each source copied under its own lock. Any
// thread; it does not look at the level (its callers run only while telemetry is on).
PerfSnapshot snapshot();

// Whether the calling thread is the process's main thread.
bool isMainThread();

// Brings telemetry to life at launch, before any window exists: opens the sink, starts the
// process sampler (and with it the watchdog and SIGUSR1) and begins "app.launch". Does nothing
// at level 0.
void bootstrap();

// The window's first frame: ends "app.launch" and leaves the "app.firstFrame" mark. Main
// thread; only the first call counts; nothing at level 0.
void markFirstFrame();

// The first screen is usable: leaves the "app.interactive" mark and writes the launch summary
// to standard error, as text and as a "QVONE_PERF " JSON line. Main thread; only the first
// call counts; nothing at level 0.
void markInteractive();

// At termination: records "app.terminate" with the milliseconds since launch, stops the
// sampler, then closes the sink after a last synchronous drain. Later calls find both
// stopped. Nothing at level 0.
void markTerminate();

} // namespace qv::Perf
