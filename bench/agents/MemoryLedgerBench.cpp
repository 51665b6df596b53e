// The briefing reads both memory files before every turn: parse a 1,000-entry file and
// pick the newest entries within the default budget.
#include "agents/MemoryLedger.h"

#include <benchmark/benchmark.h>

namespace {

QString memoryFile()
{
    static const QStringList pieces{
        QStringLiteral("Tools \u2014 uses pnpm, never npm, for every package in the monorepo"),
        QStringLiteral("User prefers tabs over spaces and short commit messages"),
        QStringLiteral("Deploy \u2014 run make release from a clean tree; ünïcødé paths are fine"),
        QStringLiteral("日本語のドキュメントは docs/ja にある"),
        QStringLiteral("Family emoji \U0001F468\u200D\U0001F469\u200D\U0001F467 in fixtures break the old parser"),
        QStringLiteral("Multi-line note:\n- first step\n- second step"),
    };
    QStringList entries;
    for (int i = 0; i < 1000; ++i)
        entries.append(pieces.at(i % pieces.size()) + QStringLiteral(" #") + QString::number(i));
    return entries.join(qv::MemoryLedger::kSeparator);
}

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
