/*
 * Hooks the frame probe to window focus at start-up, leaving the choice of window and the
 * single-probe rule to PerfWindowFrames.
 */
#include "PerfStartup.h"

#include "PerfWindowFrames.h"
#include "telemetry/PerfLevel.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace qv::Perf {

namespace {

void probeFocused(QWindow* window)
{
    if (auto* quick = qobject_cast<QQuickWindow*>(window))
        PerfWindowFrames::ensureFrameProbe(*quick);
}

} // namespace

void startFrameProbe()
{
    static bool installed = false;
    if (level() == 0 || installed || !qGuiApp)
        return;
    // Set before the environment is read, so the variable is checked once. A call made while the
    // level is 0 does not use up this one chance.
    installed = true;
    // Exactly "1": "true" or "yes" do not count.
    if (qgetenv("QVONE_PERF_FRAMES") != "1")
        return;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, &probeFocused);
    // A window that already has the focus sends no change signal, so it is tried directly. A null
    // window fails the cast and is ignored.
    probeFocused(QGuiApplication::focusWindow());
}

} // namespace qv::Perf
