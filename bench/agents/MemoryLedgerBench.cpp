// The briefing reads both memory files before every turn: parse a 1,000-entry file and
// pick the newest entries within the default budget.
#include "MemoryBenchFixture.h"
#include "agents/MemoryLedger.h"

#include <benchmark/benchmark.h>

namespace {

using qv::bench::memoryFile;

void BM_MemoryLedgerParse(benchmark::State& state)
{
    const QString file = memoryFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::MemoryLedger::parse(file));
    state.SetBytesProcessed(state.iterations() * file.size() * 2);
}
BENCHMARK(BM_MemoryLedgerParse)->Unit(benchmark::kMicrosecond);

void BM_MemoryLedgerNewestWithinBudget(benchmark::State& state)
{
    const QStringList entries = qv::MemoryLedger::parse(memoryFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::MemoryLedger::entriesWithinBudget(entries, state.range(0)));
}
BENCHMARK(BM_MemoryLedgerNewestWithinBudget)->Arg(2200)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
