#pragma once

#include <QString>

#include <optional>

namespace qv {

// What a terminal reports to its owner, on the main thread.
class TerminalDelegate {
public:
    virtual ~TerminalDelegate() = default;
    virtual void terminalSizeChanged(int columns, int rows) { Q_UNUSED(columns); Q_UNUSED(rows); }
    // Window title set by the program (OSC 0 and 2).
    virtual void terminalTitleChanged(const QString& title) { Q_UNUSED(title); }
    // Working directory announced by the program (OSC 7), as the program wrote it.
    virtual void terminalDirectoryChanged(const std::optional<QString>& directory) { Q_UNUSED(directory); }
    // The process ended: its wait status, or none when it could not be learned.
    virtual void terminalProcessExited(std::optional<int> waitStatus) { Q_UNUSED(waitStatus); }
};

} // namespace qv
