// The pane model on the paths a user drives: a split, a close and a layout in a tab of 64
// panes (the canvas lays out on every view update, so layout is the hot one), the memo hit
// that spares it, and restoring a ledger of 10,000 tabs through sanitized.

#include "panes/LayoutBox.h"
#include "panes/PaneLayout.h"
#include "panes/TabLedger.h"

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

QUuid session(int n) { return QUuid(n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

// 64 panes the way a user gets them: each new pane split beside an earlier one, mostly
// to the right and every fourth one below, so rows wrap into stacks and stacks nest in
// rows.
PaneNode tabOf64()
{
    PaneNode root = PaneNode::leaf(QUuid::createUuid(), session(1));
    for (int n = 2; n <= 64; ++n) {
        const int target = 1 + (n * 37) % (n - 1);
        const SplitAxis axis = n % 4 ? SplitAxis::vertical : SplitAxis::horizontal;
        if (auto grown = root.inserting(session(target), axis, session(n)))
            root = *grown;
    }
    Q_ASSERT(root.leafCount() == 64);
    return root;
}

void BM_Insert64(benchmark::State& state)
{
    const PaneNode root = tabOf64();
    const QList<QUuid> ids = root.sessionIDs();
    int i = 0;
    for (auto _ : state) {
        auto grown = root.inserting(ids[i++ % ids.size()], SplitAxis::horizontal, session(1000));
        benchmark::DoNotOptimize(grown);
    }
    state.counters["leaves"] = double(root.leafCount());
    state.counters["depth"] = root.depth();
}
BENCHMARK(BM_Insert64);

void BM_Remove64(benchmark::State& state)
{
    const PaneNode root = tabOf64();
    const QList<QUuid> ids = root.sessionIDs();
    int i = 0;
    for (auto _ : state) {
        auto pruned = root.removing(ids[i++ % ids.size()]);
        benchmark::DoNotOptimize(pruned);
    }
}
BENCHMARK(BM_Remove64);

void BM_Layout64(benchmark::State& state)
{
    const PaneNode root = tabOf64();
    for (auto _ : state) {
        PaneLayout layout = PaneLayout::layout(root, {0, 0, 2560, 1440});
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(BM_Layout64);

// A view update with nothing changed: the canvas hands the same tree (0) or, after a store
// change that left the tab alone, an equal tree rebuilt elsewhere (1), which the memo then
// compares node by node; the bounds are equal.
void BM_LayoutMemoHit64(benchmark::State& state)
{
    const PaneNode root = tabOf64();
    const PaneNode asked = state.range(0) ? root.mapLeaves([](const QUuid& id) { return id; }) : root;
    LayoutBox box;
    box.resolve(root, {0, 0, 2560, 1440});
    for (auto _ : state) {
        PaneLayout layout = box.resolve(asked, {0, 0, 2560, 1440});
        benchmark::DoNotOptimize(layout);
    }
    state.counters["resolves"] = box.resolveCount();
}
BENCHMARK(BM_LayoutMemoHit64)->Arg(0)->Arg(1);

void BM_Sanitized10k(benchmark::State& state)
{
    const int count = int(state.range(0));
    QList<PaneTab> tabs;
    QHash<QString, QUuid> active;
    int next = 1;
    for (int t = 0; t < count; ++t) {
        const QString workspace = QStringLiteral("/home/user/project-%1").arg(t % 40);
        QList<QUuid> sessions;
        for (int k = 0; k <= t % 4; ++k)
            sessions << session(next++);
        const QUuid tabID = QUuid::createUuid();
        tabs << PaneTab(tabID, workspace, *PaneNode::grid(sessions), sessions.first());
        if (t % 7 == 0)
            active.insert(workspace, tabID);
    }
    for (auto _ : state) {
        TabLedger ledger = TabLedger::sanitized(tabs, active);
        benchmark::DoNotOptimize(ledger);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Sanitized10k)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
