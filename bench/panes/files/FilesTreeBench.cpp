// Listing a folder of 10,000 and 100,000 entries the way a files pane's tree does: one
// directory read with the entry kinds, nodes with relative paths, and the folders-first,
// case-ignoring collated sort. Names mix cases, digits, spaces and non-ASCII letters, with a
// folder every tenth entry. Sorting alone is measured too, on the same nodes shuffled.

#include "panes/files/FilesTreeNode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace qv;

namespace {

QString entryName(int i)
{
    static const QString stems[] = {QStringLiteral("index"), QStringLiteral("Readme"), QStringLiteral("straße"),
                                    QStringLiteral("Ärger notes"), QStringLiteral("日本"), QStringLiteral("main_test")};
    return stems[i % 6] + QString::number(i * 7919 % 100003) + (i % 3 ? QStringLiteral(".txt") : QStringLiteral(".Swift"));
}

// One folder per entry count, made once for the whole run.
const QString& folderWith(int entries)
{
    static QTemporaryDir dir;
    static QHash<int, QString> made;
    if (!made.contains(entries)) {
        const QString folder = dir.path() + QStringLiteral("/n") + QString::number(entries);
        QDir().mkpath(folder);
        for (int i = 0; i < entries; ++i) {
            const QString path = folder + u'/' + entryName(i);
            if (i % 10 == 0)
                QDir().mkdir(path);
            else
                QFile(path).open(QIODevice::WriteOnly);
        }
        made.insert(entries, folder);
    }
    return made[entries];
}

void BM_ListDirectory(benchmark::State& state)
{
    const QString& folder = folderWith(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FilesTreeNode::listDirectory(folder, folder));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListDirectory)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sort(benchmark::State& state)
{
    const QString& folder = folderWith(int(state.range(0)));
    QList<FilesTreeNode> nodes = FilesTreeNode::listDirectory(folder, folder);
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        std::shuffle(nodes.begin(), nodes.end(), random);
        state.ResumeTiming();
        FilesTreeNode::sort(nodes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sort)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
