#pragma once

#include <QPointF>
#include <QRectF>

class QEvent;
class QObject;

namespace qv {

// What the pane drag controller needs to know of the views that take part in a drag and of
// the windowing system, kept behind an interface so the controller stays plain C++ and its
// state machine runs in tests without a window. The Qt Quick side answers for items; a
// view is any QObject the implementation understands (an item there).
class PaneDragPlatform {
public:
    virtual ~PaneDragPlatform() = default;

    // The window the view is shown in; null when it is in none.
    virtual const QObject* window(const QObject* view) const = 0;
    // The view's bounds in its window's coordinates.
    virtual QRectF windowRect(const QObject* view) const = 0;
    // True when the view or one of its ancestors is hidden.
    virtual bool isHidden(const QObject* view) const = 0;
    // A point in the view's window, in the view's own top-left space.
    virtual QPointF mapFromWindow(const QObject* view, QPointF windowPoint) const = 0;
    // A press and a release of the left mouse button, as a local event monitor sees them.
    virtual bool isLeftPress(const QEvent& event) const = 0;
    virtual bool isLeftRelease(const QEvent& event) const = 0;

    // The closed hand for the whole of a drag, on the application's cursor stack.
    virtual void pushClosedHand() = 0;
    virtual void popCursor() = 0;
};

} // namespace qv
