#pragma once

#include "terminal/TerminalGrid.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QRgb>

#include <optional>

namespace qv {

class TerminalFontMetrics;

// Glyphs drawn once into one image, each in its colour and style, to be drawn from a single
// texture. Slots are cell-sized (two cells for a double-width character). When the image is
// full the owner starts it over and draws every row again, since earlier rectangles are gone.
class TerminalGlyphAtlas {
public:
    explicit TerminalGlyphAtlas(int sizePx = 1024);

    void setFont(const TerminalFontMetrics* metrics, qreal devicePixelRatio);

    // The glyph's rectangle in texture coordinates (0..1), drawing it first when new; none
    // when the atlas is full (call clear() and draw again).
    std::optional<QRectF> glyph(char32_t code, const TerminalGrid::Marks* marks, int style, QRgb color, bool wide);

    void clear();
    const QImage& image() const { return m_image; }
    bool isDirty() const { return m_dirty; }
    void markUploaded() { m_dirty = false; }

private:
    std::optional<QRectF> draw(const QString& text, int style, QRgb color, bool wide);

    const TerminalFontMetrics* m_metrics = nullptr;
    qreal m_dpr = 1;
    int m_size;
    QImage m_image;
    int m_cellW = 8;
    int m_cellH = 16;
    int m_x = 0;
    int m_y = 0;
    bool m_dirty = true;
    QHash<quint64, QRectF> m_plain;
    QHash<QString, QRectF> m_composed;
};

} // namespace qv
