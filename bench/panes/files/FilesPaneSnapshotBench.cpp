// Sanitizing a stored files pane at its limits, as a restore does for every files pane: 600
// expanded and 200 open paths (beyond the 512 and 128 looked at), deep paths mixing ASCII,
// accented and decomposed letters, CJK and emoji, with duplicates and unsafe entries among
// them; and a path of 1,024 two-unit characters, the longest kept, whose length is counted
// in characters.

#include "panes/store/FilesPaneSnapshot.h"

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

QString storedPath(int i)
{
    static const QString pieces[] = {QStringLiteral("src"), QStringLiteral("Straße"), QStringLiteral("A\u030Angstr\u00f6m"),
                                     QStringLiteral("日本語"), QStringLiteral("\U0001F600emoji"), QStringLiteral("lib")};
    QString path;
    for (int depth = 0; depth < 2 + i % 5; ++depth)
        path += pieces[(i + depth) % 6] + u'/';
    path += QStringLiteral("file%1.txt").arg(i * 7919 % 1000);
    if (i % 17 == 0)
        path.prepend(u'/');
    if (i % 23 == 0)
        path += QStringLiteral("/../x");
    return path;
}

FilesPaneSnapshot atLimits()
{
    FilesPaneSnapshot snapshot{QUuid::createUuid(), QStringLiteral("/ws"), {}, {}, std::nullopt, {}};
    for (int i = 0; i < 600; ++i)
        snapshot.expandedPaths << storedPath(i);
    for (int i = 0; i < 200; ++i)
        snapshot.openDocumentPaths << storedPath(i * 3);
    snapshot.selectedDocumentPath = snapshot.openDocumentPaths.value(42);
    return snapshot;
}

void BM_SanitizeAtLimits(benchmark::State& state)
{
    const FilesPaneSnapshot snapshot = atLimits();
    for (auto _ : state)
        benchmark::DoNotOptimize(snapshot.sanitized());
}
BENCHMARK(BM_SanitizeAtLimits)->Unit(benchmark::kMicrosecond);

void BM_SafePathOfLongestLength(benchmark::State& state)
{
    QString path;
    for (int i = 0; i < FilesPaneSnapshot::kMaxPathLength; ++i)
        path += QStringLiteral("e\u0301");
    for (auto _ : state)
        benchmark::DoNotOptimize(FilesPaneSnapshot::isSafeRelativePath(path));
}
BENCHMARK(BM_SafePathOfLongestLength)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
