// The session files at their limits: encoding and decoding a session.json of close to the
// 32 MiB cap, and taking the transcripts out of a window of 20 threads of 10,000 items each
// (the extraction every save runs, hashing included). Content is mixed on purpose: escapes,
// non-ASCII text, emoji, long tool output.

#include "session/AppSessionSnapshot.h"
#include "session/SessionTranscripts.h"

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

QUuid idFor(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

ThreadTranscriptItem item(int thread, int i)
{
    static const QString texts[] = {
        QStringLiteral("Running `cmake --build build -j3` in \"/home/dev/project\"…\n\tdone\r\n"),
        QStringLiteral("Ünïcödé ✓ 日本語のテキスト 🚀🔥 and a tab\there, a quote \" and a backslash \\"),
        QString(600, QLatin1Char('x')) + QStringLiteral("\u001b[31mred\u001b[0m"),
        QStringLiteral("short"),
    };
    QJsonObject o;
    o.insert(QLatin1String("id"), QStringLiteral("t%1-item-%2").arg(thread).arg(i));
    o.insert(QLatin1String("kind"), i % 3 == 0 ? QStringLiteral("tool") : QStringLiteral("assistant"));
    o.insert(QLatin1String("text"), texts[i % 4]);
    o.insert(QLatin1String("streaming"), false);
    o.insert(QLatin1String("createdAt"), QStringLiteral("2024-05-01T09:30:00Z"));
    o.insert(QLatin1String("attachments"), QJsonArray());
    if (i % 3 == 0) {
        o.insert(QLatin1String("toolName"), QStringLiteral("Bash"));
        o.insert(QLatin1String("exitCode"), 0);
    }
    return ThreadTranscriptItem{o};
}

ThreadPaneSnapshot thread(int t, int items)
{
    ThreadPaneSnapshot p;
    p.id = idFor(1000 + t);
    p.workspaceID = QStringLiteral("/home/dev/project");
    p.thread.id = idFor(2000 + t);
    p.thread.title = QStringLiteral("Thread %1").arg(t);
    p.thread.updatedAt = QDateTime::fromSecsSinceEpoch(1714557600, Qt::UTC);
    p.thread.createdAt = p.thread.updatedAt;
    for (int i = 0; i < items; ++i)
        p.thread.items.append(item(t, i));
    p.draft = QStringLiteral("a draft with ünïcödé and \"quotes\"");
    return p;
}

AppSessionSnapshot window(int threads, int itemsPerThread)
{
    AppSessionSnapshot s;
    s.savedAt = QDateTime::fromSecsSinceEpoch(1714557600, Qt::UTC);
    QList<SessionPaneNode> leaves;
    for (int t = 0; t < threads; ++t) {
        s.panes.append(thread(t, itemsPerThread));
        leaves.append(SessionPaneNode::leaf(idFor(3000 + t), idFor(1000 + t)));
    }
    s.tabs = {SessionTabSnapshot{idFor(1), QStringLiteral("/home/dev/project"),
                                 SessionPaneNode::split(idFor(2), SplitAxis::horizontal, leaves,
                                                        QList<double>(leaves.size(), 1.0 / 3.0)),
                                 idFor(1000), std::nullopt}};
    return s;
}

// A document carrying its transcripts inline, just under the cap.
const AppSessionSnapshot& fullDocument()
{
    static const AppSessionSnapshot s = [] {
        // Fill to just under 32 MiB from the size of a sample.
        AppSessionSnapshot probe = window(20, 100);
        const double bytesPerItem = double(probe.encode()->size()) / 2000.0;
        const int items = int((33554432.0 * 0.98) / bytesPerItem / 20.0);
        return window(20, items);
    }();
    return s;
}

void BM_EncodeFullDocument(benchmark::State& state)
{
    const AppSessionSnapshot& s = fullDocument();
    qint64 bytes = 0;
    for (auto _ : state) {
        auto encoded = s.encode();
        bytes = encoded->size();
        benchmark::DoNotOptimize(encoded);
    }
    state.counters["MiB"] = double(bytes) / 1048576.0;
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_EncodeFullDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeFullDocument(benchmark::State& state)
{
    const QByteArray bytes = fullDocument().encode().value();
    for (auto _ : state) {
        auto decoded = AppSessionSnapshot::decode(bytes);
        if (!decoded || decoded->panes.size() != 20)
            state.SkipWithError("did not decode");
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["MiB"] = double(bytes.size()) / 1048576.0;
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeFullDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

// What decoding costs beyond parsing the same bytes.
void BM_ParseFullDocumentOnly(benchmark::State& state)
{
    const QByteArray bytes = fullDocument().encode().value();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseFullDocumentOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExtractTwentyThreadsOfTenThousandItems(benchmark::State& state)
{
    const AppSessionSnapshot s = window(20, 10000);
    for (auto _ : state) {
        auto result = SessionTranscripts::extract(s);
        if (result.transcripts.size() != 20)
            state.SkipWithError("not every thread was taken out");
        benchmark::DoNotOptimize(result);
    }
    state.counters["items"] = 200000;
}
BENCHMARK(BM_ExtractTwentyThreadsOfTenThousandItems)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
