#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace qv {

// Where a window opens on a screen whose work area is `available`: at most as large as that
// area, never with a minimum larger than it. Without a stored frame it opens at `preferred`
// (capped) in the middle; a stored frame keeps its place and size as far as they fit, and one
// left on a smaller or vanished monitor is brought back inside, so its title bar and buttons
// can always be reached.
struct WindowFrameFit {
    QRect frame;
    QSize minimum;
};

WindowFrameFit fitWindowFrame(const QRect& available, QSize preferred, QSize minimum,
                              const std::optional<QRect>& stored = std::nullopt);

// Which of the screens (their geometries, in order) a stored frame reopens on: the one that
// holds most of it; none when it lies on no screen left (a monitor since unplugged), and then
// the window opens where the pointer is.
std::optional<qsizetype> screenHoldingFrame(const QList<QRect>& screens, const QRect& frame);

// A frame as the preferences store keeps it ("x,y,width,height"); anything else, or an
// empty size, reads as no frame.
QString encodeWindowFrame(const QRect& frame);
std::optional<QRect> decodeWindowFrame(const QString& text);

} // namespace qv
