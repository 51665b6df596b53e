#pragma once

#include <QString>

namespace qv {

// Where a terminal pane reports how long showing it ("terminal.arm") or hiding it
// ("terminal.hide") took, while a switch of work mode is being traced.
//
// The mode-switch trace installs itself here; until it does, nothing is installed and the
// hosts time nothing. Main thread only.
class TerminalModeSwitchTiming {
public:
    virtual ~TerminalModeSwitchTiming() = default;

    // A mode switch is being traced now.
    virtual bool tracing() const = 0;
    // Sets a note of the current mode switch.
    virtual void note(const QString& name, double milliseconds) = 0;

    // The installed trace, or none. Installing none removes it.
    static TerminalModeSwitchTiming* installed();
    static void install(TerminalModeSwitchTiming* timing);
};

} // namespace qv
