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

} // namespace qv
