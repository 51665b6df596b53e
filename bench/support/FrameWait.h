#pragma once

// Waits for a window's next frame: the benchmarks that time work up to what the user sees.
#include <QEventLoop>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

namespace qvbench {

// Asks for a frame and returns once it is swapped; false after 5 s without one.
inline bool waitForFrame(QQuickWindow& window)
{
    QEventLoop loop;
    bool framed = false;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        framed = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    QObject::disconnect(connection);
    return framed;
}

} // namespace qvbench
