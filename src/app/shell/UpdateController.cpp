#include "UpdateController.h"

#include "telemetry/log/PerfCategory.h"

namespace qv {

UpdateController::UpdateController(bool updaterEnabled, AppFlavor flavor, QObject* parent)
    : QObject(parent), m_hasUpdater(updaterEnabled)
{
    if (!updaterEnabled)
        qCInfo(Perf::logger(PerfCategory::app), "updater: disabled for flavor %s", qUtf8Printable(flavor.rawValue()));
}

void UpdateController::checkInBackgroundIfEnabled()
{
    if (!m_hasUpdater || !automaticallyChecksForUpdates())
        return;
    m_updaterStarted = true;
    ++m_backgroundChecks;
    emit backgroundCheckRequested();
}

} // namespace qv
