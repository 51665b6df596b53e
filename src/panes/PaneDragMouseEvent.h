#pragma once

#include <QPointF>

class QObject;

namespace qv {

// The part of a left-mouse event the pane drag machinery looks at: the window it was sent
// to (identity only; null for none) and its position in that window, in logical pixels
// with the origin at the window's top left.
struct PaneDragMouseEvent {
    const QObject* window = nullptr;
    QPointF position;
};

} // namespace qv
