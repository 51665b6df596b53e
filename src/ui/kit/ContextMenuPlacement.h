#pragma once

#include <QList>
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

    // Which corner of the menu the point names. A menu hung from a button's trailing edge
    // names its top-right corner, so it stays right-aligned with the button however wide
    // its rows make it; it opens to the right only when the content has no room on the left.
    enum class Corner { topLeft, topRight };

    static ContextMenuPlacement menuFrame(QRectF content, QSizeF menu, QPointF point, Corner corner = Corner::topLeft);

    // A row's parts as drawn: its label's and its chord text's widths (zero for none).
    struct RowExtent {
        double label = 0;
        double chord = 0;
    };
    // The rows' fixed parts: 4 of panel padding and 8 of row padding on each side, the
    // 16-point icon with 8 after it, and the gap before a chord text.
    static constexpr double kRowChrome = 2 * 4 + 2 * 8 + 16 + 8;
    static constexpr double kChordGap = 16;
    // The header's fixed parts: 4 of panel padding and 8 of header padding on each side.
    static constexpr double kHeaderChrome = 2 * 4 + 2 * 8;
    // As wide as the widest row, or the header's wider line (`header`, zero for none), needs,
    // never narrower than `minimum` and, when wider, never past `content`'s width less the
    // margins (an empty content does not cap it); labels are cut only at that cap. Whole
    // points, so the text does not land between pixels.
    static double menuWidth(const QList<RowExtent>& rows, double minimum, double content, double header = 0);
};

} // namespace qv
