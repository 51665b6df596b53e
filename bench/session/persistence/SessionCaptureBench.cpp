// What each save costs the main thread with 512 panes (the restore limit): the capture of the
// live window, and the comparison that makes an unchanged window free to "save". Terminals
// carry folders, continuities and titles; the tabs hold splits of four to eight panes.
#include "panes/store/SessionStore.h"
#include "panes/store/StoreTestSupport.h"
#include "session/persistence/SessionSnapshotCapture.h"

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

struct Window {
    std::shared_ptr<test::FakeTerminalFactory> terminals = std::make_shared<test::FakeTerminalFactory>();
    SessionStore store{std::nullopt, SessionStoreServices{terminals, {}, {}}};

    explicit Window(int panes)
    {
        const Workspace workspace = test::workspaceAt(QStringLiteral("/work/a very long folder name/ünïcödé"));
        QList<QUuid> tab;
        for (int i = 0; i < panes; ++i) {
            LiveTerminal* terminal = store.openTerminal(
                i % 3 ? CodingAgent::claude : CodingAgent::shell, workspace, std::nullopt, std::nullopt,
                QUuid::createUuid(), workspace.id() + QStringLiteral("/src/module-%1").arg(i),
                i % 3 ? std::optional<TerminalContinuity>(TerminalContinuity{CodingAgent::claude, QUuid::createUuid()})
                      : std::nullopt);
            terminal->setCustomTitle(QStringLiteral("Agent %1 — 🚀 refactor").arg(i));
            tab << terminal->id();
            if (tab.size() == 4 + i % 5 || i == panes - 1) {
                store.mutateLedger([&](TabLedger& ledger) { ledger.addTabWithSessions(workspace.id(), tab); });
                tab.clear();
            }
        }
    }
};

void captureWindow(benchmark::State& state)
{
    Window window(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(captureSnapshot(window.store));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(captureWindow)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

void unchangedCheck(benchmark::State& state)
{
    Window window(int(state.range(0)));
    const AppSessionSnapshot last = captureSnapshot(window.store);
    const AppSessionSnapshot now = captureSnapshot(window.store, last.savedAt.addSecs(30));
    for (auto _ : state)
        benchmark::DoNotOptimize(last.sameContent(now));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(unchangedCheck)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace
