#include "terminal/TerminalFontMetrics.h"

#include "ui/kit/Fonts.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace qv {

TerminalFontMetrics::TerminalFontMetrics(const QFont& font) : m_font(font)
{
    if (m_font.pointSizeF() > 0)
        m_font.setPointSizeF(std::clamp(m_font.pointSizeF(), kMinPointSize, kMaxPointSize));
    m_font.setStyleHint(QFont::Monospace);
    m_font.setFixedPitch(true);
    m_font.setKerning(false);
    m_font.setHintingPreference(QFont::PreferFullHinting);
    for (int style = 0; style < 4; ++style) {
        m_variants[style] = m_font;
        m_variants[style].setBold(style & 1);
        m_variants[style].setItalic(style & 2);
    }
    const QFontMetricsF fm(m_font);
    // Whole pixels keep cell edges on pixel boundaries, so backgrounds leave no seams.
    m_cellWidth = std::max<qreal>(1, std::ceil(fm.horizontalAdvance(QLatin1Char('M'))));
    m_cellHeight = std::max<qreal>(1, std::ceil(fm.height()));
    m_ascent = std::round(fm.ascent());
    m_lineWidth = std::max<qreal>(1, std::round(fm.lineWidth()));
    m_underline = std::min(m_cellHeight - m_lineWidth, m_ascent + std::max<qreal>(1, std::round(fm.underlinePos())));
}

QFont TerminalFontMetrics::defaultFont(qreal interfacePoints)
{
    return interfaceFont(monospaceFontFamily(), interfacePoints);
}

int TerminalFontMetrics::columnsFor(qreal width) const
{
    return std::max(1, int(std::floor(width / m_cellWidth)));
}

int TerminalFontMetrics::rowsFor(qreal height) const
{
    return std::max(1, int(std::floor(height / m_cellHeight)));
}

} // namespace qv
