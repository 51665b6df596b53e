// One step of a divider drag through the pane canvas's model, as the handle drives it: the
// step moves the split in the store's ledger, and the canvas lays the tab out again and
// updates the rows of the cells whose frame changed. A tab of 16 panes in a 4 × 4 grid,
// with 16 more panes of the workspace in another tab (hidden cells that keep their frame).
// The views bound to the rows are not part of it.

#include "panes/canvas/PaneCanvasModel.h"
#include "panes/store/SessionStore.h"
#include "panes/store/StoreTestSupport.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

void BM_DividerDragStep(benchmark::State& state)
{
    const Workspace workspace = test::workspaceAt(QStringLiteral("/bench/project"));
    SessionStore store;
    QList<QUuid> shown, hidden;
    for (int i = 0; i < 32; ++i) {
        LiveTerminalLaunch launch;
        launch.workspace = workspace;
        launch.id = QUuid::createUuid();
        store.appendTerminal(std::make_unique<test::FakeTerminal>(launch));
        (i < 16 ? shown : hidden) << launch.id;
    }
    store.mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), hidden); });
    store.mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), shown); });

    PaneCanvasModel canvas;
    canvas.setStore(&store);
    canvas.setWorkspace(workspace);
    canvas.setCanvasWidth(1600);
    canvas.setCanvasHeight(1000);
    const QVariantMap divider = canvas.dividers()->rows().at(0);
    const QString key = divider.value(QStringLiteral("key")).toString();
    const double x = divider.value(QStringLiteral("x")).toDouble();
    int step = 0;
    for (auto _ : state) {
        // Back and forth across 80 points, so every step changes the split.
        const int offset = step % 80 < 40 ? step % 40 : 40 - step % 40;
        canvas.dragDivider(key, QPointF(x + 4 + 2 * offset - 40, 300));
        ++step;
    }
    state.counters["cells"] = canvas.cells()->count();
}
BENCHMARK(BM_DividerDragStep);

} // namespace
