/*
 * Tests points against a rounded rectangle, for hit testing. The size starts as a default QSizeF,
 * -1 by -1, so no point is inside until both width and height have been set.
 */
#include "ui/kit/RoundedRectMask.h"

#include "ui/kit/AssignIfChanged.h"

#include <algorithm>

namespace qv {

bool roundedRectContains(QSizeF size, double radius, QPointF point)
{
    const double w = size.width();
    const double h = size.height();
    // Written as a negated "inside", so a NaN coordinate fails too. Points on the edges count as
    // inside.
    if (!(point.x() >= 0 && point.y() >= 0 && point.x() <= w && point.y() <= h))
        return false;
    const double r = std::clamp(radius, 0.0, std::min(w, h) / 2);
    // The nearest corner circle's centre; outside the corner squares the point is in.
    const double cx = std::clamp(point.x(), r, w - r);
    // In a 100 by 40 box with radius 10, point (1, 1) gets centre (10, 10), and 81 + 81 = 162
    // exceeds 100: out. Point (3, 4) gives 49 + 36 = 85: in.
    const double cy = std::clamp(point.y(), r, h - r);
    const double dx = point.x() - cx;
    const double dy = point.y() - cy;
    return dx * dx + dy * dy <= r * r;
}

RoundedRectMask::RoundedRectMask(QObject* parent)
    : QObject(parent)
{
}

void RoundedRectMask::setWidth(double width)
{
    if (m_size.width() == width)
        return;
    m_size.setWidth(width);
    emit changed();
}

void RoundedRectMask::setHeight(double height)
{
    if (m_size.height() == height)
        return;
    m_size.setHeight(height);
    emit changed();
}

void RoundedRectMask::setRadius(double radius)
{
    if (assignIfChanged(m_radius, radius))
        emit changed();
}

bool RoundedRectMask::contains(const QPointF& point) const
{
    return roundedRectContains(m_size, m_radius, point);
}

} // namespace qv
