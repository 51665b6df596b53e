/*
 * Derives a simulator tab row's title, dot and tooltip from its session on each call, keeping no
 * state.
 */
#pragma once

#include "panes/store/SimulatorSession.h"
#include "ui/sidebar/TabRowContent.h"

namespace qv {

// A simulator pane's tab row: titled after the chosen device, coloured by the stream's phase.
struct SimulatorTabRow {
    static QString ownTitle(const SimulatorSession& simulator)
    {
        // The fallback applies only when the session has no device name.
        return simulator.deviceName().value_or(QStringLiteral("iOS Simulator"));
    }

    static TabRowContent content(const SimulatorSession& simulator, const std::optional<QString>& customTitle)
    {
        TabRowDot dot = TabRowDot::statusIdle;
        switch (simulator.paneActivity()) {
        case PaneDragGhost::Liveness::running: dot = TabRowDot::statusRunning; break;
        case PaneDragGhost::Liveness::idle: dot = TabRowDot::statusIdle; break;
        case PaneDragGhost::Liveness::failed: dot = TabRowDot::statusFailed; break;
        }
        const QString own = ownTitle(simulator);
        // With a device named "Pad A" and a custom title "Login", the row shows "Login" while the
        // tooltip stays "Simulator · Pad A".
        return TabRowContent::make(customTitle, own, dot, QStringLiteral("Simulator · ") + own);
    }
};

} // namespace qv
