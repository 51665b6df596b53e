#pragma once

#include "ui/kit/RGB8.h"

#include <QColor>
#include <QString>

#include <array>

namespace qv {

// The colours of a terminal for one appearance: what the emulator draws with, its 16-colour
// ANSI table and what the shell is told through COLORFGBG.
//
// How a terminal host uses it:
// - `background`, `foreground`, `caret`, `caretText`, `selectionForeground` and the `ansi`
//   table (in index order: 0-7 normal, 8-15 bright) go to the emulator; `toRGB16` gives its
//   16-bit components.
// - The selection is drawn in `selection` at `selectionAlpha` (see selectionColor()).
// - `colorFgBg` is the COLORFGBG value for the programs the terminal starts.
// - `canvas` is the same colour as `background`, for interface views around the terminal.
// - `id` differs between the two sets: a host that remembers the id it applied last can skip
//   re-applying the same set.
struct TerminalChrome {
    QString id;
    QColor canvas;
    RGB8 background;
    RGB8 foreground;
    RGB8 caret;
    RGB8 caretText;
    RGB8 selection;
    double selectionAlpha = 1.0;
    RGB8 selectionForeground;
    std::array<RGB8, 16> ansi{};
    QString colorFgBg;

    // Field by field in declaration order, the ANSI table element by element.
    friend bool operator==(const TerminalChrome&, const TerminalChrome&) = default;

    // The selection background: `selection` with its opacity replaced by `selectionAlpha`.
    QColor selectionColor() const;

    // The two sets, built once on first use.
    static const TerminalChrome& dark();
    static const TerminalChrome& light();
};

} // namespace qv
