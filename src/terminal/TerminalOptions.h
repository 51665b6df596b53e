#pragma once

#include <QString>

namespace qv {

enum class TerminalCursorShape { Block, Underline, Bar };

// How a terminal is set up when it is created.
struct TerminalOptions {
    int columns = 80;
    int rows = 24;
    QString terminalName = QStringLiteral("xterm-256color"); // the child's TERM
    int scrollback = 500; // lines kept above the screen
    // The caret until a program picks another (DECSCUSR).
    TerminalCursorShape cursorShape = TerminalCursorShape::Block;
    bool cursorBlink = false;
    // The child's output is parsed on a thread of the terminal's own, off the GUI thread.
    bool parseOffThread = true;
};

} // namespace qv
