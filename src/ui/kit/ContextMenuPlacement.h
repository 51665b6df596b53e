#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace qv {

// Where a context menu opened at a point goes, in the coordinates of the window's content
// (y grows down). It opens to the right of and below the point; to the left when its right
// edge would pass the content's right edge less 6 points, upward when its bottom would
// pass the bottom less 6. It is then kept 6 points inside, the right and top edges winning
// for a menu larger than the window. It scales about the corner at the point.
struct ContextMenuPlacement {
    QRectF frame;
    bool opensLeft = false;
    bool opensUpward = false;

    static constexpr double kMargin = 6;
    // Stands in for a content rectangle that is empty.
    static constexpr double kFallbackSide = 4096;

    static ContextMenuPlacement menuFrame(QRectF content, QSizeF menu, QPointF point);
};

} // namespace qv
