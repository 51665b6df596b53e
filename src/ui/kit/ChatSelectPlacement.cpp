/*
 * Computes a panel's rectangle from plain geometry and keeps no state: first the height, then the
 * side, then a clamp on each axis.
 */
#include "ui/kit/ChatSelectPlacement.h"

#include <algorithm>

namespace qv {

ChatSelectPlacement ChatSelectPlacement::place(QRectF content, QRectF trigger, std::optional<QRectF> boundary,
                                               QSizeF panel, Overflow overflow)
{
    if (content.isEmpty())
        content = QRectF(0, 0, kFallbackSide, kFallbackSide);
    // Without a boundary only the trigger's top and bottom matter, so the width stays zero; x
    // follows the trigger in either case.
    const QRectF reference = boundary ? *boundary : QRectF(trigger.x(), trigger.y(), 0, trigger.height());

    const double top = content.top() + kMargin;
    const double bottom = content.bottom() - kMargin;
    const double width = panel.width();
    const double height = overflow == Overflow::Cut ? std::min(panel.height(), std::max(0.0, bottom - top))
                                                    : panel.height();

    // With content 600 high, a trigger from 500 to 530 and a panel of 200, below would end at 742,
    // past 592, so the panel opens above at 288.
    const double belowY = reference.bottom() + kGap;
    const double aboveY = reference.top() - kGap - height;
    bool below;
    if (belowY + height <= bottom)
        below = true;
    else if (aboveY >= top)
        below = false;
    else
        below = (reference.top() - top) <= (bottom - reference.bottom());

    const double wanted = below ? belowY : aboveY;
    // A kept panel too tall for the room sits on the bottom margin and reaches past the top.
    const double y = overflow == Overflow::Cut ? std::max(top, std::min(wanted, bottom - height))
                                               : std::min(std::max(wanted, top), bottom - height);
    const double left = content.left() + kMargin;
    // The inner max keeps the upper bound from dropping under the left margin when the panel is
    // too wide.
    const double x = std::min(std::max(trigger.x(), left), std::max(left, content.right() - width - kMargin));

    ChatSelectPlacement placement;
    placement.frame = QRectF(x, y, width, height);
    placement.below = below;
    placement.anchor = below ? ChatSelectState::GrowthAnchor::TopLeading : ChatSelectState::GrowthAnchor::BottomLeading;
    return placement;
}

} // namespace qv
