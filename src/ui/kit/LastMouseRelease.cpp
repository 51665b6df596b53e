/*
 * A local event monitor keeps the window, position and time of the latest left-button release.
 */
#include "ui/kit/LastMouseRelease.h"

#include <QMouseEvent>

namespace qv {

LastMouseRelease::LastMouseRelease(SteadyClock clock)
    : m_clock(std::move(clock))
{
    m_monitor.addLocal({QEvent::MouseButtonRelease}, [this](QObject* receiver, QEvent* event) {
        // Items inside a window receive the release too, with positions of their own; only the
        // window's delivery counts.
        auto* window = qobject_cast<QWindow*>(receiver);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (window && mouse->button() == Qt::LeftButton)
            m_last = MouseRelease{window, mouse->position(), m_clock()};
        return event;
    });
}

LastMouseRelease& LastMouseRelease::shared()
{
    static LastMouseRelease* recorder = new LastMouseRelease;
    return *recorder;
}

} // namespace qv
