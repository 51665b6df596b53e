/*
 * Fills what is left of the item's rectangle once a rounded rectangle of the same size is taken
 * out of it. A changed radius or colour emits its own signal and then schedules a repaint.
 */
#include "ui/kit/RoundedCornerCover.h"

#include "ui/kit/AssignIfChanged.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qv {

RoundedCornerCover::RoundedCornerCover(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // It only paints; clicks reach the content beneath.
    setAcceptedMouseButtons(Qt::NoButton);
}

void RoundedCornerCover::setRadius(double radius)
{
    if (!assignIfChanged(m_radius, radius))
        return;
    emit radiusChanged();
    // Without this the item would keep showing the corners painted with the old radius.
    update();
}

void RoundedCornerCover::setColor(const QColor& color)
{
    if (!assignIfChanged(m_color, color))
        return;
    emit colorChanged();
    update();
}

void RoundedCornerCover::paint(QPainter* painter)
{
    const QRectF bounds(0, 0, width(), height());
    // Limits the radius to half the shorter side: 50 on a 40 by 20 item becomes 10.
    const double r = std::clamp(m_radius, 0.0, std::min(bounds.width(), bounds.height()) / 2);
    if (r <= 0 || m_color.alpha() == 0)
        return;
    QPainterPath outside;
    outside.addRect(bounds);
    QPainterPath inside;
    inside.addRoundedRect(bounds, r, r);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outside.subtracted(inside), m_color);
}

} // namespace qv
