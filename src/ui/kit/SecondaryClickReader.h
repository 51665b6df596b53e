#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

// Laid over a view that offers a context menu: takes right presses and Ctrl+left presses
// only, reporting the press point in window coordinates with the window, and lets every
// other press, hover and wheel event through to the view beneath. Releases are not reported.
class SecondaryClickReader : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SecondaryClickReader(QQuickItem* parent = nullptr);

    // For callers in C++; QML uses the signal.
    std::function<void(QPointF, QQuickWindow*)> onSecondaryClick;

signals:
    void secondaryClicked(QPointF windowPoint, QQuickWindow* window);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace qv
