#include "ui/kit/ContextMenuPlacement.h"

#include <algorithm>
#include <cmath>

namespace qv {

ContextMenuPlacement ContextMenuPlacement::menuFrame(QRectF content, QSizeF menu, QPointF point, Corner corner)
{
    if (content.isEmpty())
        content = QRectF(0, 0, kFallbackSide, kFallbackSide);
    const double w = menu.width();
    const double h = menu.height();
    ContextMenuPlacement placement;
    placement.opensLeft = corner == Corner::topRight ? point.x() - w >= content.left() + kMargin
                                                     : content.right() - kMargin < point.x() + w;
    placement.opensUpward = point.y() + h > content.bottom() - kMargin;
    double left = placement.opensLeft ? point.x() - w : point.x();
    double top = placement.opensUpward ? point.y() - h : point.y();
    // The second clamp of each pair wins: right and top edges stay inside.
    left = std::min(std::max(left, content.left() + kMargin), content.right() - w - kMargin);
    top = std::max(std::min(top, content.bottom() - h - kMargin), content.top() + kMargin);
    placement.frame = QRectF(left, top, w, h);
    return placement;
}

double ContextMenuPlacement::menuWidth(const QList<RowExtent>& rows, double minimum, double content, double header)
{
    double needed = header > 0 ? kHeaderChrome + header : 0;
    for (const RowExtent& row : rows)
        needed = std::max(needed, kRowChrome + row.label + (row.chord > 0 ? kChordGap + row.chord : 0));
    double width = std::ceil(needed);
    if (content > 0)
        width = std::min(width, std::floor(content - 2 * kMargin));
    return std::max(width, minimum);
}

} // namespace qv
