#pragma once

#include <QFont>

namespace qv {

// The cell grid of a monospaced font: every cell is `cellWidth` x `cellHeight` logical pixels,
// with the baseline `ascent` below the cell's top. Bold and italic come from the same family.
class TerminalFontMetrics {
public:
    static constexpr qreal kMinPointSize = 4;
    static constexpr qreal kMaxPointSize = 96;

    explicit TerminalFontMetrics(const QFont& font);

    // The monospaced font of the app at a size in the kit's interface points, with the
    // desktop's fixed font as fallback.
    static QFont defaultFont(qreal interfacePoints = 13);

    const QFont& font() const { return m_font; }
    // 0 regular, 1 bold, 2 italic, 3 bold italic
    const QFont& variant(int style) const { return m_variants[style & 3]; }
    qreal cellWidth() const { return m_cellWidth; }
    qreal cellHeight() const { return m_cellHeight; }
    qreal ascent() const { return m_ascent; }
    qreal underlinePosition() const { return m_underline; }
    qreal lineWidth() const { return m_lineWidth; }

    // How many whole cells fit in a size.
    int columnsFor(qreal width) const;
    int rowsFor(qreal height) const;

private:
    QFont m_font;
    QFont m_variants[4];
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    qreal m_underline = 14;
    qreal m_lineWidth = 1;
};

} // namespace qv
