// Claude Code's stream-json output through the parser, against QJsonDocument::fromJson
// alone on the same lines: the parser should cost little beyond decoding each line once.
//
// The stream is generated: 200,000 lines of turns shaped like the real tool's (a thinking
// block, a reply streamed in deltas of mixed scripts, emoji and escapes, its complete
// message, a tool call with its input split over deltas, a multi-kilobyte tool result, and
// the result line), with the real tool's envelope fields on every line.
#include "chat/ClaudeStreamParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 200'000;

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QJsonObject envelope(const QString& type)
{
    return {{"type", type}, {"session_id", "349695fb-75b7-4a87-abe8-59a2ca8113a5"}, {"parent_tool_use_id", QJsonValue::Null},
            {"uuid", "4c67022d-1aa2-48ed-bc20-ddf0141c44a5"}};
}

QByteArray streamEvent(const QJsonObject& event)
{
    QJsonObject line = envelope("stream_event");
    line.insert("event", event);
    return compact(line);
}

const QStringList& words()
{
    static const QStringList w{
        "the", "parser", "reads", "ünïcødé", "naïve", "日本語のテキスト", "مرحبا", "emoji 👨‍👩‍👧", "🇫🇷", "\"quoted\"",
        "tab\there", "line\nbreak", "back\\slash", "<tag attr=\"x\">", "Ωμέγα", "e\u0301", "\u200b", "{json: [1,2]}",
    };
    return w;
}

QList<QByteArray> generateStream()
{
    QList<QByteArray> lines;
    lines.reserve(kLines + 64);
    lines.append(compact({{"type", "system"}, {"subtype", "init"}, {"session_id", "349695fb-75b7-4a87-abe8-59a2ca8113a5"},
                          {"tools", QJsonArray{"Bash", "Read", "Edit", "Write"}}}));
    int w = 0;
    for (int message = 0; lines.size() < kLines; ++message) {
        const QString id = QStringLiteral("msg_%1").arg(message);
        lines.append(streamEvent({{"type", "message_start"}, {"message", QJsonObject{{"id", id}, {"role", "assistant"}}}}));
        lines.append(streamEvent({{"type", "content_block_start"}, {"index", 0}, {"content_block", QJsonObject{{"type", "thinking"}}}}));
        for (int i = 0; i < 8; ++i)
            lines.append(streamEvent({{"type", "content_block_delta"}, {"index", 0},
                                      {"delta", QJsonObject{{"type", "thinking_delta"}, {"thinking", words()[w++ % words().size()] + " "}}}}));
        lines.append(streamEvent({{"type", "content_block_stop"}, {"index", 0}}));
        lines.append(streamEvent({{"type", "content_block_start"}, {"index", 1}, {"content_block", QJsonObject{{"type", "text"}}}}));
        QString reply;
        for (int i = 0; i < 40; ++i) {
            const QString piece = words()[w++ % words().size()] + QLatin1Char(' ');
            reply += piece;
            lines.append(streamEvent({{"type", "content_block_delta"}, {"index", 1},
                                      {"delta", QJsonObject{{"type", "text_delta"}, {"text", piece}}}}));
        }
        QJsonObject assistant = envelope("assistant");
        assistant.insert("message", QJsonObject{{"id", id}, {"role", "assistant"},
                                                {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", reply}}}}});
        lines.append(compact(assistant));
        lines.append(streamEvent({{"type", "content_block_stop"}, {"index", 1}}));
        const QString toolID = QStringLiteral("toolu_%1").arg(message);
        lines.append(streamEvent({{"type", "content_block_start"}, {"index", 2},
                                  {"content_block", QJsonObject{{"type", "tool_use"}, {"id", toolID}, {"name", "Bash"}}}}));
        const QString input = QStringLiteral("{\"command\": \"grep -rn 'ünïcødé' src/ | head -50\", \"description\": \"Search the sources\"}");
        for (qsizetype at = 0; at < input.size(); at += 16)
            lines.append(streamEvent({{"type", "content_block_delta"}, {"index", 2},
                                      {"delta", QJsonObject{{"type", "input_json_delta"}, {"partial_json", input.mid(at, 16)}}}}));
        lines.append(streamEvent({{"type", "content_block_stop"}, {"index", 2}}));
        QString output;
        while (output.size() < 4000)
            output += words()[w++ % words().size()] + QStringLiteral(":42: ") + reply.left(60) + QLatin1Char('\n');
        QJsonObject user = envelope("user");
        user.insert("message", QJsonObject{{"role", "user"}, {"content", QJsonArray{QJsonObject{
                                                                {"type", "tool_result"}, {"tool_use_id", toolID}, {"content", output}}}}});
        lines.append(compact(user));
    }
    lines.resize(kLines - 1);
    lines.append(compact({{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"total_cost_usd", 1.25},
                          {"session_id", "349695fb-75b7-4a87-abe8-59a2ca8113a5"},
                          {"usage", QJsonObject{{"input_tokens", 123456}, {"output_tokens", 65432}}}}));
    return lines;
}

const QList<QByteArray>& stream()
{
    static const QList<QByteArray> lines = generateStream();
    return lines;
}

int64_t streamBytes()
{
    int64_t bytes = 0;
    for (const QByteArray& l : stream())
        bytes += l.size() + 1;
    return bytes;
}

void BM_ClaudeStreamParser(benchmark::State& state)
{
    const auto& lines = stream();
    for (auto _ : state) {
        qv::ClaudeStreamParser parser(QStringLiteral("0a1b2c3d"));
        int64_t events = 0;
        for (const QByteArray& l : lines)
            events += parser.parseLine(l).size();
        events += parser.finish(0, QString()).size();
        benchmark::DoNotOptimize(events);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
    state.SetBytesProcessed(state.iterations() * streamBytes());
}
BENCHMARK(BM_ClaudeStreamParser)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_JsonDocumentOnly(benchmark::State& state)
{
    const auto& lines = stream();
    for (auto _ : state) {
        int64_t objects = 0;
        for (const QByteArray& l : lines)
            objects += QJsonDocument::fromJson(l).isObject();
        benchmark::DoNotOptimize(objects);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
    state.SetBytesProcessed(state.iterations() * streamBytes());
}
BENCHMARK(BM_JsonDocumentOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
