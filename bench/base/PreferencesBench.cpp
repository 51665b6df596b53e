#include "base/AppFlavor.h"
#include "base/Preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qv;

// Feature switches are read on every call, on the main thread, so a read must stay cheap.
static void BM_FeatureSwitchRead(benchmark::State& state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    prefs.setBool(QStringLiteral("qvone.updater"), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(AppFlavor::featureSwitch("QVONE_UPDATER", QStringLiteral("qvone.updater"), prefs));
}
BENCHMARK(BM_FeatureSwitchRead);

static void BM_PreferenceWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    double z = 1.0;
    for (auto _ : state) {
        z = z > 2.0 ? 0.6 : z * 1.1;
        prefs.setNumber(QStringLiteral("qvone.zoom"), z);
    }
}
BENCHMARK(BM_PreferenceWrite);

BENCHMARK_MAIN();
