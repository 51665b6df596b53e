#include "AutoPilotController.h"

namespace qv {

bool AutoPilotController::isDriving(const QUuid& paneID)
{
    Q_UNUSED(paneID);
    return false;
}

} // namespace qv
