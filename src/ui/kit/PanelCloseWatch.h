#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QQuickWindow;

namespace qv {

// The changes that close a floating panel of a window: the window moving, resizing, hiding
// or closing, and the application going inactive. `close` runs on each of them, directly
// from the signal, until `stop`; a presenter defers its own work from there.
class PanelCloseWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces what was watched before. Only the application is watched when `window` is null.
    void watch(QQuickWindow* window, std::function<void()> close);
    void stop();

private slots:
    void windowClosing();

private:
    std::function<void()> m_close;
    QList<QMetaObject::Connection> m_connections;
};

// Runs `step` on a later turn of the event loop, and only while `presenter` still shows the
// panel of `generation`: work deferred from an event or a close signal never reaches a
// panel opened since.
template <typename Presenter>
void laterWhileShowing(Presenter* presenter, quint64 generation, std::function<void()> step)
{
    QMetaObject::invokeMethod(
        presenter,
        [presenter, generation, step = std::move(step)] {
            if (presenter->generation() == generation && presenter->isOpen())
                step();
        },
        Qt::QueuedConnection);
}

} // namespace qv
