/*
 * Builds frame probes for Qt Quick windows and installs them in a sampler. A driver object, owned
 * by the probe, is the context of the window's signal connections, so deleting the driver ends
 * them. Frame swaps tick the probe, and screen changes update its nominal duration. The switching
 * functions do nothing at level 0 and leave an already held probe in place when asked to enable.
 */
#include "PerfWindowFrames.h"

#include "telemetry/PerfClock.h"
#include "telemetry/PerfFrameProbe.h"
#include "telemetry/PerfLevel.h"
#include "telemetry/PerfSampler.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>
#include <QThread>

namespace qv::PerfWindowFrames {

namespace {

void followScreen(PerfFrameProbe& probe, QScreen* screen)
{
    const double hz = screen ? screen->refreshRate() : 0;
    // A 120 Hz screen gives 1/120 s. A missing screen, or a rate of zero or less, falls back to
    // 1/60 s and avoids a division by zero.
    probe.setNominal(hz > 0 ? 1.0 / hz : 1.0 / 60.0);
}

QQuickWindow* pickWindow(QQuickWindow* given)
{
    if (given)
        return given;
    if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow()))
        return focused;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window))
            return quick;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<PerfFrameProbe> makeProbe(QQuickWindow& window)
{
    auto probe = std::make_shared<PerfFrameProbe>();
    // The driver lives on the window's thread; whoever drops the last reference to the probe
    // (possibly the sampler's queue) has it deleted there.
    auto* driver = new QObject;
    // The driver is made without a parent because Qt refuses to move an object that has one.
    driver->moveToThread(window.thread());
    // The connections hold the probe weakly. A strong reference would form a cycle, with the probe
    // owning the driver and the driver's connections keeping the probe alive.
    std::weak_ptr<PerfFrameProbe> weak = probe;
    // Swapped frames are signalled on the render thread; the stamp is taken as they happen.
    QObject::connect(&window, &QQuickWindow::frameSwapped, driver, [weak] {
        if (const auto live = weak.lock())
            live->tick(double(Perf::uptimeNanoseconds()) / 1e9);
    }, Qt::DirectConnection);
    // The signal below reports later changes only, so the current screen is applied by hand first.
    followScreen(*probe, window.screen());
    QObject::connect(&window, &QWindow::screenChanged, driver, [weak](QScreen* screen) {
        if (const auto live = weak.lock())
            followScreen(*live, screen);
    });
    // An object with a thread of its own must not be deleted from another one, where its events
    // could be running. In that case the deletion is posted to its own event loop.
    probe->setDriver(std::shared_ptr<QObject>(driver, [](QObject* object) {
        if (QThread::currentThread() == object->thread())
            delete object;
        else
            object->deleteLater();
    }));
    return probe;
}

void setFrameProbe(PerfSampler& sampler, bool enabled, QQuickWindow* window)
{
    if (Perf::level() == 0)
        return;
    if (!enabled) {
        // The probe is fetched before the sampler lets go of it, as it is still needed to release
        // its driver. Others may hold the probe too, so waiting for the last reference could leave
        // the window connected.
        const auto probe = sampler.frameProbe();
        sampler.setFrameProbe(nullptr);
        if (probe)
            probe->setDriver(nullptr);
        return;
    }
    if (sampler.frameProbe())
        return;
    // With no Qt Quick window to be found, nothing is installed and a later call can try again.
    if (QQuickWindow* target = pickWindow(window))
        sampler.setFrameProbe(makeProbe(*target));
}

void setFrameProbe(bool enabled, QQuickWindow* window)
{
    setFrameProbe(PerfSampler::shared(), enabled, window);
}

void ensureFrameProbe(QQuickWindow& window)
{
    if (Perf::level() == 0 || PerfSampler::shared().frameProbe())
        return;
    PerfSampler::shared().setFrameProbe(makeProbe(window));
}

} // namespace qv::PerfWindowFrames
