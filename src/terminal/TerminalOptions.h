#pragma once

#include <QString>

namespace qv {

// How a terminal is set up when it is created.
struct TerminalOptions {
    int columns = 80;
    int rows = 24;
    QString terminalName = QStringLiteral("xterm-256color");
    int scrollback = 500; // lines kept above the screen
};

} // namespace qv
