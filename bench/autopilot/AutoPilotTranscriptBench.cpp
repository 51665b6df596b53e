// What a turn costs the main thread to build its transcript: the tail of a full terminal
// read under the screen's lock, masked for secrets, cut to 16,000 characters. It should stay
// flat as the scrollback grows, since only the tail is read.

#include "autopilot/AutoPilotText.h"
#include "autopilot/TerminalAutoPilotPane.h"
#include "terminal/TerminalScreen.h"

#include "../terminal/TerminalInput.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace qv;

namespace {

std::unique_ptr<TerminalScreen> filledScreen(int scrollbackLines)
{
    auto screen = std::make_unique<TerminalScreen>(120, 36, scrollbackLines);
    // Hostile and colourful output, with secrets an agent might print among it.
    const std::string secrets = "\r\nexport OPENAI_API_KEY=sk-proj-AbCdEf0123456789AbCdEf0123\r\n"
                                "curl -H 'Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.sig'\r\n";
    while (screen->grid().scrollbackCount() < scrollbackLines) {
        const std::string chunk = bench::colourHeavyTerminalOutput(256 * 1024) + secrets;
        screen->feed(chunk.data(), chunk.size());
    }
    return screen;
}

void BM_TurnTranscript(benchmark::State& state)
{
    const auto screen = filledScreen(int(state.range(0)));
    const QStringList envSecrets{QStringLiteral("hunter2hunter2"), QStringLiteral("ghp_0123456789abcdefghijABCD")};
    for (auto _ : state) {
        QString sent = AutoPilotText::transcriptForTurn(
            [&](qsizetype minimum) { return TerminalAutoPilotPane::screenTail(*screen, minimum); }, envSecrets);
        benchmark::DoNotOptimize(sent);
    }
    state.counters["scrollback"] = double(screen->grid().scrollbackCount());
}

} // namespace

BENCHMARK(BM_TurnTranscript)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
