#pragma once

#include "ui/kit/EventMonitor.h"
#include "ui/kit/SteadyClock.h"

#include <QPointF>
#include <QPointer>
#include <QWindow>

#include <optional>

namespace qv {

// The release of the left mouse button that the application saw last: the "current event"
// an anchored menu looks at to open under the click that opened it.
struct MouseRelease {
    QPointer<QWindow> window;
    QPointF position; // in the window, logical pixels, y down
    double time = 0;  // on the recorder's steady clock
};

// Records every left-button release addressed to one of the application's windows, through
// a local event monitor that hands each event on unchanged. The shared recorder starts with
// the first anchored button, so it has seen every click that could open a menu.
class LastMouseRelease {
public:
    explicit LastMouseRelease(SteadyClock clock = steadyClockSeconds);

    static LastMouseRelease& shared();

    const std::optional<MouseRelease>& last() const { return m_last; }
    double now() const { return m_clock(); }
    // Tests stand in for the platform.
    void record(MouseRelease release) { m_last = std::move(release); }

private:
    SteadyClock m_clock;
    std::optional<MouseRelease> m_last;
    EventMonitor m_monitor;
};

} // namespace qv
