// Costs on the hot paths of telemetry: counting, recording durations, formatting rows,
// handing them to the sink and writing them. Runs at level 1 (QVONE_PERF=1 unless given).
#include "telemetry/Perf.h"
#include "telemetry/PerfCounters.h"
#include "telemetry/PerfSignpostID.h"
#include "telemetry/PerfSink.h"
#include "telemetry/PerfStats.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace qv;

// Counting from many threads at once (terminal output, child readers, the sink) on one
// shared object; reported per count and per thread.
static void BM_CountContended(benchmark::State& state)
{
    for (auto _ : state)
        Perf::count(PerfCounter::ptyBytes, 4096);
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

// A begin/end pair on the main thread: stack push and pop, two clock reads, a statistics
// update and a row handed to the (unopened) sink, whose writing is not part of it.
static void BM_BeginEndPair(benchmark::State& state)
{
    for (auto _ : state) {
        const PerfToken token = Perf::begin(PerfSignpostID::storeSave);
        Perf::end(token);
    }
}
BENCHMARK(BM_BeginEndPair);

static void BM_BeginEndPairWithAttributes(benchmark::State& state)
{
    for (auto _ : state) {
        const PerfToken token = Perf::begin(PerfSignpostID::chatTurn, {{QStringLiteral("agent"), QStringLiteral("claude")}});
        Perf::end(token, {{QStringLiteral("items"), 12}});
    }
}
BENCHMARK(BM_BeginEndPairWithAttributes);

// Handing one row to a sink from several threads at once.
static void BM_EnqueueLatency(benchmark::State& state)
{
    static PerfSink* sink = nullptr;
    if (state.thread_index() == 0)
        sink = new PerfSink;
    for (auto _ : state)
        sink->enqueue(PerfSink::Kind::event, rawValue(PerfSignpostID::ptyFeed), 0.25, {});
    if (state.thread_index() == 0) {
        delete sink;
        sink = nullptr;
    }
}
BENCHMARK(BM_EnqueueLatency)->Threads(1)->Threads(4)->UseRealTime();

// Rows written to a real file: 10,000 handed over, then drained and written as batches.
static void BM_RowsWritten(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("QVONE_PERF_DIR", dir.path().toUtf8());
    auto sink = std::make_unique<PerfSink>();
    sink->open();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            sink->enqueue(PerfSink::Kind::interval, rawValue(PerfSignpostID::storeSave), 1.5,
                          {{QStringLiteral("file"), "workspaces.json"}, {QStringLiteral("bytes"), i}});
        sink->requestFlush();
        sink->waitUntilIdle();
        if (sink->bytes() > (32 << 20)) { // stay clear of the file cap
            state.PauseTiming();
            sink = std::make_unique<PerfSink>();
            sink->open();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RowsWritten)->UseRealTime();

int main(int argc, char** argv)
{
    ::setenv("QVONE_PERF", "1", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
