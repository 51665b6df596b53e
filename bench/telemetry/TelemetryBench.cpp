// Costs on the hot paths of telemetry: counting, recording durations and formatting rows.
#include "telemetry/PerfCounters.h"
#include "telemetry/PerfSignpostID.h"
#include "telemetry/PerfSink.h"
#include "telemetry/PerfStats.h"

#include <benchmark/benchmark.h>

using namespace qv;

// Counting from many threads at once (terminal output, child readers, the sink) on one
// shared object; reported per count and per thread.
static void BM_CountContended(benchmark::State& state)
{
    PerfCounters& counters = PerfCounters::shared();
    for (auto _ : state)
        counters.add(PerfCounter::ptyBytes, 4096);
}
BENCHMARK(BM_CountContended)->Threads(1)->Threads(8)->UseRealTime();

static void BM_StatsRecord(benchmark::State& state)
{
    PerfStats stats;
    double ms = 0.01;
    for (auto _ : state) {
        ms = ms > 50000 ? 0.01 : ms * 1.37;
        stats.record(rawValue(PerfSignpostID::storeSave), ms);
    }
}
BENCHMARK(BM_StatsRecord);

static void BM_StatsRecordContended(benchmark::State& state)
{
    static PerfStats stats;
    double ms = 0.5 + state.thread_index();
    for (auto _ : state)
        stats.record(uint16_t(state.thread_index() % 4), ms);
}
BENCHMARK(BM_StatsRecordContended)->Threads(8)->UseRealTime();

// Rows as the sink encodes them in a batch: an interval with two attributes.
static void BM_FormatRows(benchmark::State& state)
{
    PerfSink::Row row;
    row.kind = PerfSink::Kind::interval;
    row.signpostIndex = rawValue(PerfSignpostID::chatParse);
    row.uptimeNs = 987654321012;
    row.ms = 1.23456;
    row.attrs = PerfAttrs{{QStringLiteral("lines"), 42}, {QStringLiteral("agent"), "claude"}};
    QByteArray batch;
    batch.reserve(1 << 20);
    uint64_t seq = 0;
    for (auto _ : state) {
        if (batch.size() > (1 << 20) - 256)
            batch.resize(0);
        PerfSink::appendRow(batch, row, ++seq);
        batch.append('\n');
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(PerfSink::encodeRow(row, seq).size() + 1));
}
BENCHMARK(BM_FormatRows);

static void BM_JsonEscapeText(benchmark::State& state)
{
    const QString text = QStringLiteral("/home/user/project/src/main.cpp \"quoted\"\tand ünïcödé 😀");
    for (auto _ : state)
        benchmark::DoNotOptimize(PerfSink::jsonEscape(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_JsonEscapeText);

BENCHMARK_MAIN();
