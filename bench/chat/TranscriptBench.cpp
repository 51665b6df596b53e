// What a streaming answer costs the transcript on every update: the whole answer parsed
// into Markdown blocks with its media references found, after each appended delta, and
// the projection of a thread rebuilt.
//
// The answer is generated like an agent's: headings, paragraphs of mixed scripts, emoji
// with joiners and combining marks, bulleted and numbered lists, fenced code, quotes,
// links, markdown images, bare web addresses and paths (some wrapped over lines), and long
// lines without media that still carry slashes and dotted words.
#include "ChatAnswerText.h"
#include "chat/MarkdownBlock.h"
#include "chat/TranscriptProjection.h"

#include <benchmark/benchmark.h>

namespace {

// One update of a streaming answer: a delta appended, then the whole text parsed again.
// range(0): the answer's size in UTF-16 units; range(1): one section in so many has media
// (1: every section, a thousand references in 100 KB; 10: about a hundred).
void BM_ParseAnswerAfterDelta(benchmark::State& state)
{
    const QString answer = qvbench::answerOf(state.range(0), int(state.range(1)));
    const QString delta = QStringLiteral(" and then some more words");
    QString text = answer;
    for (auto _ : state) {
        text += delta;
        benchmark::DoNotOptimize(qv::MarkdownBlock::parse(text));
        if (text.size() > answer.size() + 4096)
            text.truncate(answer.size());
    }
    state.SetBytesProcessed(state.iterations() * answer.size() * 2);
}
BENCHMARK(BM_ParseAnswerAfterDelta)
    ->Args({100 * 1024, 10})
    ->Args({1024 * 1024, 10})
    ->Args({100 * 1024, 1})
    ->Args({1024 * 1024, 1})
    ->Unit(benchmark::kMillisecond);

// The same update as the markdown view parses it: one stream parser kept across updates,
// which reads only the open tail again.
void BM_StreamParseAnswerAfterDelta(benchmark::State& state)
{
    const QString answer = qvbench::answerOf(state.range(0), int(state.range(1)));
    const QString delta = QStringLiteral(" and then some more words");
    QString text = answer;
    qv::MarkdownStreamParser parser;
    parser.parse(text);
    for (auto _ : state) {
        text += delta;
        benchmark::DoNotOptimize(parser.parse(text));
        if (text.size() > answer.size() + 4096)
            text.truncate(answer.size());
    }
}
BENCHMARK(BM_StreamParseAnswerAfterDelta)
    ->Args({100 * 1024, 10})
    ->Args({1024 * 1024, 10})
    ->Args({100 * 1024, 1})
    ->Args({1024 * 1024, 1})
    ->Unit(benchmark::kMicrosecond);

QList<qv::ChatItem> itemsOf(int count)
{
    using K = qv::ChatItem::Kind;
    const K cycle[] = {K::user, K::reasoning, K::tool, K::command, K::tool, K::assistant, K::tool, K::note};
    QList<qv::ChatItem> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        qv::ChatItem item;
        item.id = QStringLiteral("item-%1").arg(i);
        item.kind = cycle[i % 8];
        item.text = QStringLiteral("output line with ünïcødé 👨‍👩‍👧 text %1\n").repeated(1 + i % 5);
        item.title = QStringLiteral("Read");
        out.append(item);
    }
    return out;
}

void BM_BuildProjection(benchmark::State& state)
{
    const QList<qv::ChatItem> items = itemsOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::TranscriptProjection::build(items));
    state.SetItemsProcessed(state.iterations() * items.size());
}
BENCHMARK(BM_BuildProjection)->Arg(1000)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
