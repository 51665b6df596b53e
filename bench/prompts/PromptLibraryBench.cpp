// GUI-thread time of a change to a full prompt library (500 prompts): an edit that moves a
// prompt to the top, with the real owner-only atomic save queued behind it on the store's
// own thread. The argument is each prompt's content in graphemes: 1,000 (about 1 KB) and
// 50,000 (the limit; a 100 MB file). The save's own time is left out of the timing: the
// benchmark waits for it between changes, as the page does.
#include "prompts/PromptLibraryStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace qv;

namespace {

void waitForSave(PromptLibraryStore& store)
{
    while (store.isSaving()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

void BM_PromptLibraryEdit(benchmark::State& state)
{
    const int graphemes = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prompts.json"));
    {
        QJsonArray prompts;
        const QString content = QString(graphemes, QLatin1Char('x'));
        for (int i = 0; i < 500; ++i) {
            prompts.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                       {"title", QStringLiteral("Prompt %1").arg(i)},
                                       {"content", content},
                                       {"createdAt", "2025-01-01T00:00:00Z"},
                                       {"updatedAt", "2025-01-01T00:00:00Z"}});
        }
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"prompts", prompts}}).toJson());
    }
    PromptLibraryStore store(QUrl::fromLocalFile(path));
    if (store.prompts().size() != 500) {
        state.SkipWithError("the library did not load");
        return;
    }
    int n = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const SavedPrompt last = store.prompts().last();
        QElapsedTimer timer;
        timer.start();
        auto done = store.update(last.id, last.title, last.content.chopped(1) + QString::number(n++ % 10),
                                 QDateTime::currentDateTimeUtc().addSecs(n));
        ms.push_back(timer.nsecsElapsed() / 1e6);
        if (!done) {
            state.SkipWithError("the edit was refused");
            return;
        }
        state.PauseTiming();
        waitForSave(store);
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["file_MB"] = QFile(path).size() / 1e6;
}

} // namespace

BENCHMARK(BM_PromptLibraryEdit)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(20);
