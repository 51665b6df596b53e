// What a work-mode switch costs on the main thread, as the title bar's toggle runs it: the
// content view's setWorkMode with the preferences file on disk (in the working folder, not a
// RAM-backed /tmp), a real workspace store and an in-memory chat store. The stored mode's
// write alone is measured beside it, since every switch saves the preferences file at once.
// Run with telemetry off (the default) for the user's figure; QVONE_PERF=1 adds the trace.

#include "ui/window/ContentRig.h"

#include "app/shell/NewItemResponder.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "ui/window/content/ContentSettings.h"
#include "ui/window/content/ContentView.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qv;

namespace {

QString onDiskTemplate()
{
    return QDir::currentPath() + QStringLiteral("/bench-mode-switch-XXXXXX");
}

void BM_ModeSwitchThroughTheToggle(benchmark::State& state)
{
    QTemporaryDir dir(onDiskTemplate());
    test::ContentRig rig(dir.path());
    QDir().mkpath(dir.filePath(QStringLiteral("project")));
    rig.workspaces.add(dir.filePath(QStringLiteral("project")));
    ContentView content(rig.environment());
    content.modeDidSwitch(content.workMode());

    const WorkMode cycle[] = {WorkMode::code, WorkMode::chat, WorkMode::agent};
    size_t i = 0;
    for (auto _ : state) {
        content.setWorkMode(cycle[i++ % 3]);
        rig.journal.clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModeSwitchThroughTheToggle)->Unit(benchmark::kMicrosecond);

void BM_StoredModeWriteAlone(benchmark::State& state)
{
    QTemporaryDir dir(onDiskTemplate());
    Preferences defaults(dir.filePath(QStringLiteral("preferences.json")));
    const QString key = QString::fromLatin1(kWorkModeKey);
    const QString modes[] = {QStringLiteral("code"), QStringLiteral("chat"), QStringLiteral("agent")};
    size_t i = 0;
    for (auto _ : state)
        defaults.setText(key, modes[i++ % 3]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoredModeWriteAlone)->Unit(benchmark::kMicrosecond);

} // namespace
