// What the mention menu costs: ranking a full index (4000 entries, the walk's cap) on every
// keystroke for queries of one to five characters, and walking a workspace with and
// without a 100,000-file dependency folder, which the walk must never enter.
//
// The index is a real walk of a generated tree: nested source folders with names in
// several scripts, mixed letter case and dotted names, so lower-casing and collation see
// the content a user's workspace holds.
#include "chat/FileMention.h"
#include "chat/FileMentionIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void touch(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
}

// About `files` files under nested folders, named like a mixed project.
void fillWorkspace(const QString& root, int files)
{
    static const char* const stems[] = {"App", "button", "Ünïcode", "server_main", "README", "日本語", "index",
                                        "ControllerView", "util.helpers", "emoji😀note"};
    static const char* const exts[] = {".ts", ".tsx", ".cpp", ".h", ".md", ".json", ".py", ".qml"};
    int made = 0;
    for (int top = 0; made < files; ++top) {
        const QString folder = QString("%1/pkg%2/src/components%3").arg(root).arg(top).arg(top % 7);
        QDir().mkpath(folder);
        for (int i = 0; i < 50 && made < files; ++i, ++made)
            touch(QString("%1/%2%3%4").arg(folder, QString::fromUtf8(stems[i % 10])).arg(i).arg(exts[i % 8]));
    }
}

const QList<qv::FileMentionEntry>& fullIndex()
{
    static const QList<qv::FileMentionEntry> entries = [] {
        QTemporaryDir dir;
        fillWorkspace(dir.path(), 6000);
        return qv::FileMentionIndex::build(dir.path()).entries;
    }();
    return entries;
}

// range(0): the query's length, typed as "butto" would be.
void BM_MatchPerKeystroke(benchmark::State& state)
{
    const QList<qv::FileMentionEntry>& entries = fullIndex();
    const QString query = QStringLiteral("butto").left(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::FileMention::match(entries, query, 12));
    state.counters["entries"] = double(entries.size());
}
BENCHMARK(BM_MatchPerKeystroke)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

void BM_MatchFolderQuery(benchmark::State& state)
{
    const QList<qv::FileMentionEntry>& entries = fullIndex();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::FileMention::match(entries, QStringLiteral("pkg3/src/"), 12));
}
BENCHMARK(BM_MatchFolderQuery)->Unit(benchmark::kMicrosecond);

// range(0): files inside node_modules (0 or 100,000); the index and the time should not grow.
void BM_BuildIndex(benchmark::State& state)
{
    QTemporaryDir dir;
    fillWorkspace(dir.path(), 3000);
    const QString deps = dir.path() + "/node_modules";
    for (int i = 0; i < state.range(0); i += 1000) {
        const QString folder = QString("%1/pkg%2").arg(deps).arg(i / 1000);
        QDir().mkpath(folder);
        for (int j = 0; j < 1000; ++j)
            touch(QString("%1/f%2.js").arg(folder).arg(j));
    }
    qsizetype size = 0;
    for (auto _ : state)
        size = qv::FileMentionIndex::build(dir.path()).entries.size();
    state.counters["entries"] = double(size);
}
BENCHMARK(BM_BuildIndex)->Arg(0)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
