// A chat turn's output from a child process to the owner's main-thread batches, against
// QJsonDocument::fromJson alone on the same lines, and the Codex parser alone.
//
// The stand-in "codex" is a shell script that prints a generated file with cat, so the
// figure is the engine's: the pipe, framing, parsing on the child's queue and the hop to
// the main thread. The stream is 100,000 lines shaped like Codex's exec events (agent
// messages, reasoning and command output of mixed scripts, emoji, escapes and long
// outputs), about 70 MB.
#include "chat/ChatEngine.h"
#include "chat/ChatTurnRequest.h"
#include "chat/CodexStreamParser.h"
#include "terminal/agents/AgentLaunchCache.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// CPU seconds this process has used on all its threads, the engine's queue included.
double processCPUSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int kLines = 100'000;

const QStringList& words()
{
    static const QStringList w{"the", "engine", "reads", "ünïcødé", "naïve", "日本語のテキスト", "مرحبا", "emoji 👨‍👩‍👧", "🇫🇷",
                               "\"quoted\"", "tab\there", "line\nbreak", "back\\slash", "<tag attr=\"x\">", "Ωμέγα", "\u200b",
                               "\x1b[31mred\x1b[0m", "{json: [1,2]}"};
    return w;
}

struct Stream {
    QList<QByteArray> lines;
    QByteArray bytes;
};

const Stream& stream()
{
    static const Stream s = [] {
        Stream out;
        int w = 0;
        const auto text = [&](int count) {
            QString t;
            for (int i = 0; i < count; ++i)
                t += words()[w++ % words().size()] + QLatin1Char(' ');
            return t;
        };
        out.lines.append(R"({"type":"thread.started","thread_id":"01a28408-30c5-7500-9f1b-9b7826873040"})");
        for (int i = 1; out.lines.size() < kLines; ++i) {
            const QString id = QStringLiteral("item_%1").arg(i);
            QJsonObject item;
            switch (i % 4) {
            case 0: item = {{"id", id}, {"type", "agent_message"}, {"text", text(40)}}; break;
            case 1: item = {{"id", id}, {"type", "reasoning"}, {"text", text(20)}}; break;
            case 2:
                item = {{"id", id}, {"type", "command_execution"}, {"command", "make -j3"}, {"aggregated_output", text(120)},
                        {"exit_code", 0}, {"status", "completed"}};
                break;
            default:
                item = {{"id", id}, {"type", "mcp_tool_call"}, {"tool", "remember"}, {"arguments", QJsonObject{{"text", text(6)}}},
                        {"result", text(10)}, {"status", "completed"}};
            }
            out.lines.append(QJsonDocument(QJsonObject{{"type", "item.completed"}, {"item", item}}).toJson(QJsonDocument::Compact));
        }
        out.lines.append(R"({"type":"turn.completed","usage":{"input_tokens":12,"output_tokens":7}})");
        for (const QByteArray& line : out.lines)
            out.bytes += line + '\n';
        return out;
    }();
    return s;
}

void BM_EngineTurnToMainThreadBatches(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("output.jsonl"));
    QFile file(output);
    file.open(QIODevice::WriteOnly);
    file.write(stream().bytes);
    file.close();
    const QString program = dir.filePath(QStringLiteral("codex"));
    QFile script(program);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nexec cat \"$STANDIN_OUTPUT\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    qv::AgentLaunchCache::shared().store({{qv::CodingAgent::codex, program}},
                                         {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("STANDIN_OUTPUT=") + output});
    qv::ChatTurnRequest request;
    request.prompt = QStringLiteral("go");
    request.currentDirectory = dir.path();
    int64_t batches = 0;
    const double cpuBefore = processCPUSeconds();
    for (auto _ : state) {
        qv::ChatEngine engine(qv::CodingAgent::codex);
        bool done = false;
        int64_t events = 0;
        const auto started = engine.startBatched(request, [&](const qv::ChatEngineEventBatch& batch) {
            ++batches;
            events += batch.size();
            done |= std::holds_alternative<qv::ChatEngineEvents::Finished>(batch.last());
        });
        if (!started) {
            state.SkipWithError("the turn did not start");
            return;
        }
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(events);
    }
    state.SetItemsProcessed(state.iterations() * stream().lines.size());
    state.SetBytesProcessed(state.iterations() * stream().bytes.size());
    state.counters["main-thread hops per turn"] = double(batches) / double(state.iterations());
    // Independent of what else the machine runs: the pipe, framing, parsing and delivery.
    state.counters["process CPU s per turn"] = (processCPUSeconds() - cpuBefore) / double(state.iterations());
}

void BM_FromJsonAlone(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray& line : stream().lines)
            benchmark::DoNotOptimize(QJsonDocument::fromJson(line));
    }
    state.SetItemsProcessed(state.iterations() * stream().lines.size());
    state.SetBytesProcessed(state.iterations() * stream().bytes.size());
}

void BM_CodexParserAlone(benchmark::State& state)
{
    for (auto _ : state) {
        qv::CodexStreamParser parser(QStringLiteral("0a1b2c3d"));
        for (const QByteArray& line : stream().lines)
            benchmark::DoNotOptimize(parser.parseLine(line));
    }
    state.SetItemsProcessed(state.iterations() * stream().lines.size());
    state.SetBytesProcessed(state.iterations() * stream().bytes.size());
}

BENCHMARK(BM_EngineTurnToMainThreadBatches)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FromJsonAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CodexParserAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
