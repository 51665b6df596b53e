#pragma once

#include <QPointF>

#include <cstddef>

namespace qv {

// A rectangle of the pane area, in points, y growing downwards.
//
// Not QRectF, on purpose: QRectF::contains counts the far edges in and its == is fuzzy,
// while pane hit tests need a point on the shared edge of two panes to belong to exactly
// one of them (the minimum edges are in, the maximum edges out) and the layout memo needs
// exact equality.
struct PaneRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const;
    double maxX() const;
    double minY() const;
    double maxY() const;
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }

    // The same rectangle with a non-negative width and height.
    PaneRect standardized() const;
    bool isFinite() const;
    // Minimum edges in, maximum edges out.
    bool contains(QPointF point) const;
    // Euclidean distance to the nearest point of the rectangle; 0 inside and on its edges.
    double distanceTo(QPointF point) const;

    bool operator==(const PaneRect&) const = default;
};

// Of the standardized rectangle; a negative zero hashes as zero.
size_t qHash(const PaneRect& rect, size_t seed = 0);

// Halves away from zero: 0.5 gives 1, -0.5 gives -1.
double roundedHalfAwayFromZero(double value);

} // namespace qv
