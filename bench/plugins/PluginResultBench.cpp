// A plugin's largest reply on the path a tool call takes: 10 MiB of colourful JSON (escapes,
// accents, CJK, emoji with joiners and skin tones, keys out of order) read from the wire,
// re-encoded with sorted keys and cut for the agent. Blender's reply arrives as a
// zero-terminated frame and is cut at 65,536 characters; a web service's body is cut at
// 65,536 bytes. Reports the time and the peak memory one call adds.
#include "plugins/PluginRESTFrame.h"
#include "plugins/vendors/BlenderToolPolicy.h"

#include "../support/PeakMemory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

#include <functional>

using namespace qv;
using qv::bench::peakMiB;

namespace {

constexpr qsizetype kReplyBytes = 10 * 1024 * 1024;

// {"status":"ok","result":{"objects":[{...}, ...]}} of just under 10 MiB.
QByteArray colourfulReply()
{
    static const QString motif = QStringLiteral("Mätérïal \"glass\" \\ 東京 🚀👩🏽‍💻 e\u0301\t");
    QJsonArray objects;
    qsizetype bytes = 0;
    for (int i = 0; bytes < kReplyBytes - 4096; ++i) {
        QJsonObject object{{QStringLiteral("zeta_%1").arg(i % 7), motif + QString::number(i)},
                           {QStringLiteral("name"), QStringLiteral("Cube.%1").arg(i)},
                           {QStringLiteral("alpha"), i * 0.5},
                           {QStringLiteral("tags"), QJsonArray{motif, i, true}}};
        bytes += QJsonDocument(object).toJson(QJsonDocument::Compact).size() + 1;
        objects.append(object);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                     {QStringLiteral("result"), QJsonObject{{QStringLiteral("objects"), objects}}}})
        .toJson(QJsonDocument::Compact);
}

const QByteArray& reply()
{
    static const QByteArray bytes = colourfulReply();
    return bytes;
}

// Times `once` (one reply read, re-encoded and cut) and reports its peak memory; `cutRight`
// checks each text it gave.
void measure(benchmark::State& state, const std::function<QString()>& once, const std::function<bool(const QString&)>& cutRight)
{
    for (auto _ : state) {
        const QString text = once();
        benchmark::DoNotOptimize(text.constData());
        if (!cutRight(text))
            state.SkipWithError("the reply was not cut as it should be");
    }
    const double peak = peakMiB([&] { (void)once(); });
    state.SetBytesProcessed(state.iterations() * reply().size());
    state.counters["reply_MiB"] = double(reply().size()) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peak;
}

void BM_BlenderReplyCutByCharacters(benchmark::State& state)
{
    const QByteArray frame = reply() + '\0';
    measure(
        state,
        [&] {
            const auto object = blenderReplyFromFrame(frame);
            return object ? blenderToolResultText(*object) : QString();
        },
        [](const QString& text) { return text.endsWith(QChar(0x2026)); });
}
BENCHMARK(BM_BlenderReplyCutByCharacters)->Unit(benchmark::kMillisecond);

void BM_ServiceReplyCutByBytes(benchmark::State& state)
{
    measure(
        state,
        [] {
            const auto object = pluginSuccessBody(reply(), QStringLiteral("Notes"));
            return object ? pluginResultText(*object) : QString();
        },
        [](const QString& text) { return text.toUtf8().size() <= kPluginResultByteLimit && text.endsWith(QChar(0x2026)); });
}
BENCHMARK(BM_ServiceReplyCutByBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
