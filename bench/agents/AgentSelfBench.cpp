// What runs on the main thread for a standing agent: the briefing composed before every
// turn (1,000 memory entries, a full USER.md and 100 skills) and one memory_add call end to
// end, from the arguments to the reply, through the real mind store on a temporary home.
#include "MemoryBenchFixture.h"
#include "agents/briefing/AgentBriefing.h"
#include "agents/mind/AgentMindStore.h"
#include "agents/tools/AgentSelfTools.h"
#include "base/UuidSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

const QUuid kAgent = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));

void BM_ComposeBriefing(benchmark::State& state)
{
    const AgentHome home{QStringLiteral("/home/builder/.local/share/Quorvantel One/Agents/E621E1F8-C36C-495A-93FC-0C247A3E6E5F")};
    AgentProfile profile(kAgent, QStringLiteral("Wren"));
    profile.brief = QStringLiteral("Keep the launch on track and the builder's inbox quiet.");
    profile.setDisabledPluginIDs({QStringLiteral("slack")});
    AgentMind mind;
    mind.memory = bench::memoryFile(1000);
    mind.user = bench::memoryFile(20);
    for (int i = 0; i < 100; ++i) {
        LearnedSkill skill;
        skill.id = QStringLiteral("skill-%1").arg(i, 3, 10, QLatin1Char('0'));
        skill.name = skill.id;
        skill.description = QStringLiteral("When the builder asks for the weekly report of project %1.").arg(i);
        skill.url = home.skillsFolder() + QLatin1Char('/') + skill.id + QStringLiteral("/SKILL.md");
        mind.skills.append(skill);
    }
    const QStringList connected{QStringLiteral("github"), QStringLiteral("gmail"), QStringLiteral("slack")};
    const QStringList places{QStringLiteral("/home/builder/src/launch"), QStringLiteral("/home/builder/notes")};
    qsizetype length = 0;
    for (auto _ : state) {
        const QString briefing = composeBriefing(profile, home, mind, 2200, connected, places, UuidSource::system());
        length = briefing.size();
        benchmark::DoNotOptimize(briefing);
    }
    state.counters["chars"] = double(length);
}
BENCHMARK(BM_ComposeBriefing)->Unit(benchmark::kMicrosecond);

// Each call adds one new fact to a MEMORY.md of twenty entries near the default cap.
void BM_MemoryAddEndToEnd(benchmark::State& state)
{
    QTemporaryDir dir;
    AgentMindStore store(dir.filePath(QStringLiteral("Agents")));
    const AgentHome home = store.home(kAgent);
    store.prepareHome(home);
    const QByteArray seed = bench::memoryFile(20).toUtf8();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(home.memoryFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(seed) != seed.size())
            state.SkipWithError("could not seed MEMORY.md");
        file.close();
        const QJsonObject arguments{{QStringLiteral("text"), QStringLiteral("Release train leaves on Thursday #%1").arg(++n)},
                                    {QStringLiteral("why"), QStringLiteral("asked twice")}};
        state.ResumeTiming();
        auto added = runMemoryAddTool(arguments, kAgent, store, 4000);
        if (!added)
            state.SkipWithError(qPrintable(errorDescription(added.error())));
        benchmark::DoNotOptimize(added);
    }
}
BENCHMARK(BM_MemoryAddEndToEnd)->Unit(benchmark::kMicrosecond);

} // namespace
