#pragma once

#include "terminal/TerminalModeSwitchTiming.h"

namespace qv {

// The mode-switch trace as terminal panes reach it: while a switch is traced, the time a
// pane took to show ("terminal.arm") or hide ("terminal.hide") adds up under that name in
// the switch's report. Installed once at start; with telemetry off no switch is ever traced,
// so the panes time nothing.
class ModeSwitchTerminalTiming final : public TerminalModeSwitchTiming {
public:
    bool tracing() const override;
    void note(const QString& name, double milliseconds) override;

    // Installs the process's one instance.
    static void installShared();
};

} // namespace qv
