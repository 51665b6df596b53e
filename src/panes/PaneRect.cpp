#include "PaneRect.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace qv {

double PaneRect::minX() const { return std::min(x, x + width); }
double PaneRect::maxX() const { return std::max(x, x + width); }
double PaneRect::minY() const { return std::min(y, y + height); }
double PaneRect::maxY() const { return std::max(y, y + height); }

PaneRect PaneRect::standardized() const
{
    return {minX(), minY(), std::fabs(width), std::fabs(height)};
}

bool PaneRect::isFinite() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
}

bool PaneRect::contains(QPointF point) const
{
    return point.x() >= minX() && point.x() < maxX() && point.y() >= minY() && point.y() < maxY();
}

double PaneRect::distanceTo(QPointF point) const
{
    const double dx = std::max({minX() - point.x(), 0.0, point.x() - maxX()});
    const double dy = std::max({minY() - point.y(), 0.0, point.y() - maxY()});
    return std::hypot(dx, dy);
}

size_t qHash(const PaneRect& rect, size_t seed)
{
    const PaneRect r = rect.standardized();
    const auto zeroed = [](double v) { return v == 0 ? 0.0 : v; };
    return ::qHashMulti(seed, zeroed(r.x), zeroed(r.y), zeroed(r.width), zeroed(r.height));
}

double roundedHalfAwayFromZero(double value) { return std::round(value); }

} // namespace qv
