#pragma once

#include <QUuid>

namespace qv {

// The autopilot as other areas ask about it. A terminal pane whose tool exits while the
// autopilot drives it keeps showing the exit status, so the autopilot can read it and
// restart the pane, instead of turning into a shell.
class AutoPilotController {
public:
    // Whether the controller registered for the pane is observing, thinking or waiting. No
    // pane has a controller yet, so the answer is always false. Main thread only.
    static bool isDriving(const QUuid& paneID);
};

} // namespace qv
