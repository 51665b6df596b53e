#include "terminal/TerminalGlyphAtlas.h"

#include "terminal/TerminalFontMetrics.h"

#include <QPainter>

#include <cmath>

namespace qv {

TerminalGlyphAtlas::TerminalGlyphAtlas(int sizePx) : m_size(sizePx)
{
    m_image = QImage(m_size, m_size, QImage::Format_RGBA8888_Premultiplied);
    m_image.fill(Qt::transparent);
}

void TerminalGlyphAtlas::setFont(const TerminalFontMetrics* metrics, qreal devicePixelRatio)
{
    m_metrics = metrics;
    m_dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    m_cellW = int(std::ceil(metrics->cellWidth() * m_dpr));
    m_cellH = int(std::ceil(metrics->cellHeight() * m_dpr));
    clear();
}

void TerminalGlyphAtlas::clear()
{
    m_plain.clear();
    m_composed.clear();
    m_image.fill(Qt::transparent);
    m_x = m_y = 0;
    m_dirty = true;
}

std::optional<QRectF> TerminalGlyphAtlas::glyph(char32_t code, const TerminalGrid::Marks* marks, int style, QRgb color, bool wide)
{
    if (!m_metrics)
        return std::nullopt;
    if (!marks) {
        const quint64 key = (quint64(code) << 40) | (quint64(style & 3) << 25) | (quint64(wide) << 24) | (color & 0xffffff);
        auto it = m_plain.find(key);
        if (it != m_plain.end())
            return it.value();
        const auto slot = draw(QString::fromUcs4(&code, 1), style, color, wide);
        if (slot)
            m_plain.insert(key, *slot);
        return slot;
    }
    QString text = QString::fromUcs4(&code, 1);
    for (char32_t m : marks->chars)
        if (m)
            text += QString::fromUcs4(&m, 1);
    const QString key = text + QChar(0) + QString::number(color, 16) + QChar(u'0' + style) + QChar(wide ? u'w' : u'n');
    auto it = m_composed.find(key);
    if (it != m_composed.end())
        return it.value();
    const auto slot = draw(text, style, color, wide);
    if (slot)
        m_composed.insert(key, *slot);
    return slot;
}

std::optional<QRectF> TerminalGlyphAtlas::draw(const QString& text, int style, QRgb color, bool wide)
{
    const int w = wide ? 2 * m_cellW : m_cellW;
    if (m_x + w > m_size) {
        m_x = 0;
        m_y += m_cellH;
    }
    if (m_y + m_cellH > m_size)
        return std::nullopt;
    const QRect px(m_x, m_y, w, m_cellH);
    m_x += w;

    QPainter p(&m_image);
    p.setClipRect(px);
    p.scale(m_dpr, m_dpr);
    p.setFont(m_metrics->variant(style));
    p.setPen(QColor::fromRgb(color));
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawText(QPointF(px.x() / m_dpr, px.y() / m_dpr + m_metrics->ascent()), text);
    p.end();
    m_dirty = true;
    return QRectF(qreal(px.x()) / m_size, qreal(px.y()) / m_size, qreal(px.width()) / m_size, qreal(px.height()) / m_size);
}

} // namespace qv
