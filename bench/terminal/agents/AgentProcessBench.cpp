// Throughput of the path an agent tool's chat output takes (line framing alone, and a real
// child on pipes from its first byte to the exit report), and the time of one probe of the
// installed agent tools through a real login shell.
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/LoginShell.h"
#include "terminal/agents/ProtocolLineFramer.h"
#include "terminal/agents/SupervisedChildProcess.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

using namespace qv;

namespace {

// A line shaped like one event of a streaming agent tool, 200 bytes with its line feed.
QByteArray eventLine()
{
    QByteArray line = R"({"type":"assistant","message":{"content":[{"type":"text","text":")";
    line += QByteArray(199 - line.size() - 5, 'x');
    line += R"("}]}})";
    return line + '\n';
}

void BM_LineFraming(benchmark::State& state)
{
    QByteArray chunk;
    while (chunk.size() < 64 * 1024)
        chunk += eventLine();
    chunk.truncate(64 * 1024); // reads end mid-line
    ProtocolLineFramer framer(SupervisedChildProcess::kDefaultMaximumFrameBytes);
    for (auto _ : state) {
        auto batch = framer.ingest(chunk);
        benchmark::DoNotOptimize(batch);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * chunk.size());
}
BENCHMARK(BM_LineFraming);

// From the launch to the exit report, with every frame delivered.
void BM_SupervisedChildThroughput(benchmark::State& state)
{
    const qint64 bytes = state.range(0) << 20;
    const QString line = QString::fromLatin1(eventLine().chopped(1));
    const QString script = QStringLiteral("yes '%1' | head -c %2").arg(line).arg(bytes);
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable done;
        bool exited = false;
        qint64 frames = 0;
        SupervisedChildProcess child("/bin/sh", {"-c", script}, {{"PATH", "/usr/bin:/bin"}}, QDir::tempPath(), std::nullopt,
                                     SupervisedChildProcess::kDefaultMaximumFrameBytes,
                                     [&](const QStringList& lines) { frames += lines.size(); },
                                     [&](const SupervisedChildProcess::Exit&) {
                                         std::lock_guard guard(lock);
                                         exited = true;
                                         done.notify_all();
                                     });
        if (!child.start()) {
            state.SkipWithError("cannot start /bin/sh");
            return;
        }
        std::unique_lock guard(lock);
        done.wait(guard, [&] { return exited; });
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_SupervisedChildThroughput)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// One probe through the user's own login shell, start-up files and all.
void BM_ProbeLoginShell(benchmark::State& state)
{
    const QString shell = loginShellPath();
    const QString script = AgentAvailability::probeScript();
    for (auto _ : state) {
        auto run = AgentAvailability::runLoginShell(shell, script, std::chrono::seconds(20));
        benchmark::DoNotOptimize(run);
    }
    state.SetLabel(shell.toStdString());
}
BENCHMARK(BM_ProbeLoginShell)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
