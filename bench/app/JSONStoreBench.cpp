// Stored files at store sizes: array loads (clean and with salvage) and saves of 1k, 10k and
// 100k records, with the file size and the peak memory of one operation beside the time;
// and sealed save and load of a 1 MB document.

#include "app/store/JSONStoreFile.h"
#include "app/SampleRecord.h"
#include "app/store/SealedJSONFile.h"

#include "../support/PeakMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <functional>

using namespace qv;
using qv::bench::peakMiB;
using qv::test::SampleDocument;
using qv::test::SampleRecord;

namespace {

void silence()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// A store file of n records in which every hundredth record (when `damaged`) lacks a
// required key, so the load salvages.
QString writeStore(const QTemporaryDir& dir, int n, bool damaged)
{
    const QString path = dir.filePath(QStringLiteral("notes.json"));
    QJsonArray array;
    for (int i = 0; i < n; ++i) {
        QJsonObject o = qv::test::sampleRecord(i, 48).toJSON().toObject();
        if (damaged && i % 100 == 50)
            o.remove(QStringLiteral("title"));
        array.append(o);
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(JSONEncoder{}.encode(array));
    return path;
}

void removeSetAsideCopies(const QTemporaryDir& dir)
{
    for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

void reportFile(benchmark::State& state, const QString& path, double peak)
{
    const qint64 size = QFileInfo(path).size();
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MiB"] = double(size) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peak;
    state.counters["peak_per_file"] = peak * 1024.0 * 1024.0 / double(size);
}

void BM_LoadArray(benchmark::State& state)
{
    silence();
    const bool damaged = state.range(1) != 0;
    QTemporaryDir dir;
    const QString path = writeStore(dir, int(state.range(0)), damaged);
    const JSONStoreFile file{QUrl::fromLocalFile(path), QStringLiteral("notes")};
    for (auto _ : state) {
        auto load = file.loadArray<SampleRecord>();
        benchmark::DoNotOptimize(load.elements.data());
        if (load.outcome != (damaged ? JSONStoreOutcome::salvaged : JSONStoreOutcome::loaded))
            state.SkipWithError("unexpected outcome");
        state.PauseTiming();
        removeSetAsideCopies(dir);
        state.ResumeTiming();
    }
    const double peak = peakMiB([&] { file.loadArray<SampleRecord>(); });
    removeSetAsideCopies(dir);
    reportFile(state, path, peak);
}
BENCHMARK(BM_LoadArray)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"records", "salvage"})
    ->Unit(benchmark::kMillisecond);

void BM_SaveArray(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.json"));
    const JSONStoreFile file{QUrl::fromLocalFile(path), QStringLiteral("notes")};
    const QList<SampleRecord> records = qv::test::sampleRecords(int(state.range(0)), 48);
    for (auto _ : state) {
        if (!file.save(records))
            state.SkipWithError("save failed");
    }
    reportFile(state, path, peakMiB([&] { (void)file.save(records); }));
}
BENCHMARK(BM_SaveArray)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("records")->Unit(benchmark::kMillisecond);

// About 1 MB of compact JSON.
SampleDocument megabyteDocument()
{
    return SampleDocument{1, qv::test::sampleRecords(3800, 160)};
}

void BM_SealedSave1MB(benchmark::State& state)
{
    QTemporaryDir dir;
    const SealedJSONFile<SampleDocument> file{QUrl::fromLocalFile(dir.path()), QStringLiteral("plugin_connections")};
    const SampleDocument document = megabyteDocument();
    for (auto _ : state) {
        if (!file.save(document))
            state.SkipWithError("save failed");
    }
    reportFile(state, dir.filePath(QStringLiteral("plugin_connections.enc")), peakMiB([&] { (void)file.save(document); }));
}
BENCHMARK(BM_SealedSave1MB)->Unit(benchmark::kMillisecond);

void BM_SealedLoad1MB(benchmark::State& state)
{
    QTemporaryDir dir;
    const SealedJSONFile<SampleDocument> file{QUrl::fromLocalFile(dir.path()), QStringLiteral("plugin_connections")};
    (void)file.save(megabyteDocument());
    for (auto _ : state) {
        auto load = file.load();
        if (!load || !*load)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(load);
    }
    reportFile(state, dir.filePath(QStringLiteral("plugin_connections.enc")), peakMiB([&] { (void)file.load(); }));
}
BENCHMARK(BM_SealedLoad1MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
