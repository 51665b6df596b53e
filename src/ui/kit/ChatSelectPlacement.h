#pragma once

#include "ui/kit/ChatSelectState.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace qv {

// Where a select panel goes, in the coordinates of the window's content (y grows down).
//
// The panel opens 12 points under its reference rectangle when it fits there, else 12
// points over it when that fits, else on the side with more room (a tie goes below); it
// keeps 8 points inside the content rectangle. Its leading edge follows the trigger, the
// left margin winning when the panel is wider than the room. A panel taller than the room
// between the margins is cut to that room (its list scrolls), so it never leaves the window.
// The reference rectangle is the boundary when one is given (the composer's card, which
// panels open beside instead of over), else the trigger.
//
// A panel that must keep its size (the composer's floating pickers) is placed by the same
// rule with `Overflow::Keep`: too tall for the room, its bottom edge stays on the bottom
// margin and its top reaches past the top margin.
struct ChatSelectPlacement {
    enum class Overflow { Cut, Keep };

    QRectF frame;
    bool below = true;
    ChatSelectState::GrowthAnchor anchor = ChatSelectState::GrowthAnchor::TopLeading;

    static constexpr double kGap = 12;
    static constexpr double kMargin = 8;
    // Stands in for a content rectangle that is empty (a window not laid out yet).
    static constexpr double kFallbackSide = 2000;

    static ChatSelectPlacement place(QRectF content, QRectF trigger, std::optional<QRectF> boundary, QSizeF panel,
                                     Overflow overflow = Overflow::Cut);
};

} // namespace qv
