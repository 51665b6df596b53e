/*
 * Turns the signals of one window and of the application into calls of a single stored callback.
 * Each connection's handle goes into one list, so that stopping undoes them together. Nothing here
 * ends the watch after the first signal, so the callback may run several times until stop is
 * called.
 */
#include "ui/kit/PanelCloseWatch.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace qv {

void PanelCloseWatch::watch(QQuickWindow* window, std::function<void()> close)
{
    // Has to come before the new callback is stored, because stop also clears m_close.
    stop();
    m_close = std::move(close);
    auto fire = [this] {
        if (m_close)
            m_close();
    };
    if (window) {
        m_connections << connect(window, &QWindow::xChanged, this, fire)
                      << connect(window, &QWindow::yChanged, this, fire)
                      << connect(window, &QWindow::widthChanged, this, fire)
                      << connect(window, &QWindow::heightChanged, this, fire)
                      // The close event's type is private to Qt Quick: connected by name.
                      << connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(windowClosing()))
                      << connect(window, &QWindow::visibleChanged, this, [fire](bool visible) {
                             // The signal also reports the window being shown; only the turn to
                             // hidden counts.
                             if (!visible)
                                 fire();
                         });
    }
    m_connections << connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                             [fire](Qt::ApplicationState state) {
                                 if (state != Qt::ApplicationActive)
                                     fire();
                             });
}

void PanelCloseWatch::stop()
{
    // The exchange empties the member before the loop starts, so a second stop finds nothing left
    // to disconnect.
    for (const QMetaObject::Connection& connection : std::exchange(m_connections, {}))
        disconnect(connection);
    m_close = {};
}

void PanelCloseWatch::windowClosing()
{
    if (m_close)
        m_close();
}

} // namespace qv
