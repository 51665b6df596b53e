#pragma once

#include "terminal/TerminalCell.h"

#include <QColor>

#include <array>

namespace qv {

struct TerminalChrome;

// The colours a terminal is drawn with.
struct TerminalColors {
    QColor background;
    QColor foreground;
    QColor caret;
    QColor caretText;
    QColor selection;
    qreal selectionAlpha = 1;
    QColor selectionForeground;
    std::array<QColor, 16> ansi;

    // The app's terminal colours for one appearance.
    static TerminalColors fromChrome(const TerminalChrome& chrome);
};

// Resolves the colours cells ask for into what is drawn: the sixteen theme colours, the
// 256-colour extension and true colour, with inverse, selection and the caret applied.
class TerminalPalette {
public:
    // The dark appearance's colours until the owner applies others.
    TerminalPalette();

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
