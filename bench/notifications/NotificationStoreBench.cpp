// Main-thread time of the notification store's two everyday operations at its full size of
// 100 records, each with the real owner-only atomic save: a run event that becomes a record
// (which also prunes the oldest away) and marking one record read. Reports p50 and p99 of
// single operations besides the mean.
#include "notifications/AppNotificationStore.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace qv;

namespace {

AgentRunEvent event(const QDateTime& at, int i)
{
    AgentRunEvent e;
    e.runID = QUuid::createUuid();
    e.target = {i % 3 == 0 ? AgentRunSource::agentChat : AgentRunSource::codeTerminal, QUuid::createUuid()};
    e.profileID = QUuid::createUuid();
    if (i % 5 == 0)
        e.routineID = QUuid::createUuid();
    e.agentName = QStringLiteral("Release captain \u00e9\u2603 %1").arg(i);
    e.occurredAt = at;
    e.kind = i % 4 == 0 ? AgentRunEventKind::needsInput({AgentInputRequestKind::toolApproval})
                        : AgentRunEventKind::settled(i % 7 == 0 ? AgentRunOutcome::failed : AgentRunOutcome::completed);
    return e;
}

struct FullStore {
    QTemporaryDir dir;
    QDateTime now = QDateTime::currentDateTimeUtc().addDays(-1);
    AppNotificationStore store{dir.path(), AppNotificationStoreServices{nullptr, nullptr, nullptr, [this] { return now; }, {}}};
    int next = 0;

    FullStore()
    {
        while (store.records().size() < AppNotificationStore::maxRecords)
            add();
    }
    void add()
    {
        now = now.addSecs(1);
        store.receive(event(now, next++));
    }
};

void report(benchmark::State& state, std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    if (micros.empty())
        return;
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Times one operation as the iteration's time and keeps it for the percentiles.
template <class Op>
void timed(benchmark::State& state, std::vector<double>& micros, Op op)
{
    QElapsedTimer clock;
    clock.start();
    op();
    const double us = double(clock.nsecsElapsed()) / 1e3;
    micros.push_back(us);
    state.SetIterationTime(us / 1e6);
}

void BM_AddRecordAt100(benchmark::State& state)
{
    FullStore f;
    std::vector<double> micros;
    for (auto _ : state)
        timed(state, micros, [&] { f.add(); });
    if (f.store.pendingEventCount() != 0 || f.store.records().size() != AppNotificationStore::maxRecords)
        state.SkipWithError("the store did not keep up");
    report(state, micros);
}
BENCHMARK(BM_AddRecordAt100)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_MarkReadAt100(benchmark::State& state)
{
    FullStore f;
    std::vector<double> micros;
    for (auto _ : state) {
        f.add();
        const QUuid newest = f.store.records().first().id;
        timed(state, micros, [&] { f.store.markRead({newest}); });
    }
    if (!f.store.records().first().isRead)
        state.SkipWithError("the mark was not saved");
    report(state, micros);
}
BENCHMARK(BM_MarkReadAt100)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace
