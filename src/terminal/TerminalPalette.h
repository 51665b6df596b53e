#pragma once

#include "terminal/TerminalCell.h"

#include <QColor>

#include <array>

namespace qv {

// The colours a terminal is drawn with, as its owner supplies them (the app's terminal chrome).
struct TerminalColors {
    QColor background{0x1e, 0x1f, 0x24};
    QColor foreground{0xd8, 0xdb, 0xe2};
    QColor caret{0xd8, 0xdb, 0xe2};
    QColor caretText{0x1e, 0x1f, 0x24};
    QColor selection{0x3a, 0x5f, 0x9f};
    qreal selectionAlpha = 0.6;
    QColor selectionForeground{0xff, 0xff, 0xff};
    std::array<QColor, 16> ansi{{
        {0x2e, 0x30, 0x36}, {0xe0, 0x6c, 0x75}, {0x98, 0xc3, 0x79}, {0xe5, 0xc0, 0x7b},
        {0x61, 0xaf, 0xef}, {0xc6, 0x78, 0xdd}, {0x56, 0xb6, 0xc2}, {0xab, 0xb2, 0xbf},
        {0x5c, 0x63, 0x70}, {0xef, 0x8a, 0x92}, {0xb5, 0xe0, 0x96}, {0xf0, 0xd1, 0x97},
        {0x8c, 0xc8, 0xf7}, {0xdb, 0x9e, 0xf0}, {0x84, 0xd3, 0xdc}, {0xff, 0xff, 0xff},
    }};
};

// Resolves the colours cells ask for into what is drawn: the sixteen theme colours, the
// 256-colour extension and true colour, with inverse, selection and the caret applied.
class TerminalPalette {
public:
    TerminalPalette() { setColors(TerminalColors{}); }

    // With `derivedExtended`, colours 16-255 are blended from the theme's own colours in Lab
    // space (so a light theme gets a light cube); otherwise they are xterm's fixed values.
    void setColors(const TerminalColors& colors, bool derivedExtended = false);
    const TerminalColors& colors() const { return m_colors; }

    QRgb background() const { return m_background; }
    QRgb foreground() const { return m_foreground; }
    QRgb indexed(int index) const { return m_table[size_t(index & 0xff)]; }

    // The colours a cell is drawn in; bold text in one of the first eight colours takes the
    // bright one, as terminals traditionally do.
    QRgb cellForeground(const TerminalCell& cell, bool reverseScreen) const;
    QRgb cellBackground(const TerminalCell& cell, bool reverseScreen) const;
    QRgb resolve(uint32_t color, QRgb fallback) const;

private:
    TerminalColors m_colors;
    QRgb m_background = 0;
    QRgb m_foreground = 0;
    std::array<QRgb, 256> m_table{};
};

} // namespace qv
