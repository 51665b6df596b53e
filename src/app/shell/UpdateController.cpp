#include "UpdateController.h"

#include "telemetry/log/PerfCategory.h"

namespace qv {

UpdateController::UpdateController(bool updaterEnabled, AppFlavor flavor, QObject* parent)
    : QObject(parent), m_hasUpdater(updaterEnabled)
{
    if (!updaterEnabled)
        qCInfo(Perf::logger(PerfCategory::app), "updater: disabled for flavor %s", qUtf8Printable(flavor.rawValue()));
}

void UpdateController::setState(State state, const QString& readyVersion)
{
    const QString version = state == State::readyToInstall ? readyVersion : QString();
    if (state == m_state && version == m_readyVersion)
        return;
    m_state = state;
    m_readyVersion = version;
    emit stateChanged();
}

void UpdateController::setArmed(bool armed)
{
    if (armed == m_isArmed)
        return;
    m_isArmed = armed;
    emit stateChanged();
}

QString UpdateController::commandTitle() const
{
    if (m_state == State::readyToInstall)
        return QStringLiteral("Update to ") + m_readyVersion + QStringLiteral("…");
    return QStringLiteral("Check for Updates…");
}

bool UpdateController::canCheckForUpdates() const
{
    return m_isArmed && (m_state == State::idle || m_state == State::failed);
}

bool UpdateController::checkForUpdates()
{
    if (!canCheckForUpdates())
        return false;
    emit checkRequested();
    return true;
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
