// What telemetry costs its callers while it is off (the default): every operation should
// be a load and a comparison.
#include "telemetry/Perf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace qv;

static void BM_OffBeginEndPair(benchmark::State& state)
{
    for (auto _ : state) {
        PerfToken token = Perf::begin(PerfSignpostID::storeSave);
        benchmark::DoNotOptimize(token);
        Perf::end(token);
    }
}
BENCHMARK(BM_OffBeginEndPair);

static void BM_OffEvent(benchmark::State& state)
{
    for (auto _ : state)
        Perf::event(PerfSignpostID::appHang, 1.0);
}
BENCHMARK(BM_OffEvent);

static void BM_OffCount(benchmark::State& state)
{
    for (auto _ : state)
        Perf::count(PerfCounter::ptyBytes, 4096);
}
BENCHMARK(BM_OffCount);

int main(int argc, char** argv)
{
    ::setenv("QVONE_PERF", "0", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
