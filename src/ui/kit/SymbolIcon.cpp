#include "ui/kit/SymbolIcon.h"

#include "ui/kit/SymbolTable.h"

#include "telemetry/log/PerfCategory.h"

#include <QPainter>

namespace qv {

SymbolIcon::SymbolIcon(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(16, 16);
}

void SymbolIcon::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    reload();
    emit nameChanged();
}

void SymbolIcon::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    const bool rgbChanged = m_color.rgb() != color.rgb();
    m_color = color;
    if (rgbChanged)
        reload();
    else
        update();
    emit colorChanged();
}

void SymbolIcon::setLineWidth(double width)
{
    if (m_lineWidth == width)
        return;
    m_lineWidth = width;
    reload();
    emit lineWidthChanged();
}

void SymbolIcon::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    reload();
}

void SymbolIcon::reload()
{
    // While QML creates the item, name, colour and line width arrive one by one; the icon is
    // built once they are all in, not once for each.
    if (!isComponentComplete())
        return;
    const bool wasValid = m_renderer.isValid();
    if (m_name.isEmpty()) {
        m_renderer.load(QByteArray());
    } else {
        const QByteArray svg = SymbolTable::tintedSvg(m_name, m_color.name(QColor::HexRgb), m_lineWidth);
        if (svg.isEmpty() && m_name != m_reportedUnknown) {
            qCWarning(Perf::logger(PerfCategory::render)) << "no icon for the symbol" << m_name;
            m_reportedUnknown = m_name;
        }
        m_renderer.load(svg);
    }
    update();
    if (m_renderer.isValid() != wasValid)
        emit validChanged();
}

void SymbolIcon::paint(QPainter* painter)
{
    if (!m_renderer.isValid())
        return;
    // SVG colours carry no opacity, so the tint's alpha becomes the painter's.
    painter->setOpacity(m_color.alphaF());
    m_renderer.render(painter, QRectF(0, 0, width(), height()));
}

} // namespace qv
