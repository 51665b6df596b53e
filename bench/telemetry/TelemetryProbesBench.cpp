// Costs of the watchdog's beat, a frame probe's record and a full snapshot, with the heap
// allocations each makes per iteration (the first two must make none). Level 1.
#include "telemetry/MainThreadWatchdog.h"
#include "telemetry/Perf.h"
#include "telemetry/PerfCounters.h"
#include "telemetry/PerfFrameProbe.h"
#include "telemetry/PerfSampler.h"
#include "telemetry/PerfSignpostID.h"
#include "telemetry/PerfSnapshot.h"
#include "telemetry/PerfStats.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace qv;

namespace {

void reportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs/iter"] =
        benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

} // namespace

// One beat of the main thread, as each event and dispatcher wake-up gives.
static void BM_WatchdogBeat(benchmark::State& state)
{
    PerfSampler sampler;
    MainThreadWatchdog watchdog([](const PerfHangSummary::Hang&) {}, sampler);
    const long before = g_allocations.load();
    bool busy = false;
    for (auto _ : state) {
        watchdog.noteActivity(busy);
        busy = !busy;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_WatchdogBeat);

// One frame into the probe's ring (the lock, the stores, a drop now and then).
static void BM_FrameRecord(benchmark::State& state)
{
    PerfFrameProbe probe;
    double t = 1.0;
    int i = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        t += (++i % 50 == 0) ? 0.040 : 1.0 / 60.0;
        probe.tick(t);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_FrameRecord);

// A snapshot of a process well into its run: every signpost recorded, a sample, a full frame
// ring and twenty hangs, as the heads-up display takes four times a second.
static void BM_Snapshot(benchmark::State& state)
{
    PerfSampler& sampler = PerfSampler::shared();
    for (uint16_t id = 0; id < kPerfSignpostCount; ++id) {
        for (int n = 0; n < 200; ++n)
            PerfStats::shared().record(id, 0.5 + n % 17);
    }
    sampler.setLatestSample(PerfSample{});
    for (int n = 0; n < 20; ++n)
        sampler.addToHangSummary({1000.0 * n, 300.0, QStringLiteral("store.load")});
    auto probe = std::make_shared<PerfFrameProbe>();
    for (int n = 0; n < 700; ++n)
        probe->tick(1.0 + n / 60.0);
    sampler.setFrameProbe(probe);
    Perf::setMark(QStringLiteral("app.firstFrame"), 420.0);
    Perf::setMark(QStringLiteral("app.interactive"), 610.0);
    PerfCounters::shared().takeRates(1);
    const long before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(Perf::snapshot());
    reportAllocations(state, before);
    sampler.setFrameProbe(nullptr);
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);

// One sampling tick on the sampler's thread: the /proc reads, the sample, the counters'
// rates, the sample line handed to the (unopened) sink and the request-file check.
static void BM_SamplerTick(benchmark::State& state)
{
    PerfSampler sampler;
    for (auto _ : state)
        sampler.tick();
}
BENCHMARK(BM_SamplerTick)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!std::getenv("QVONE_PERF"))
        ::setenv("QVONE_PERF", "1", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
