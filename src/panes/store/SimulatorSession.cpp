#include "panes/store/SimulatorSession.h"

namespace qv {

SimulatorSession::SimulatorSession(const Workspace& workspace, const QUuid& paneID, QObject* parent)
    : PaneSessionBase(workspace, paneID, parent)
{
}

PaneDragGhost::Liveness SimulatorSession::paneActivity() const
{
    using Liveness = PaneDragGhost::Liveness;
    switch (m_phase) {
    case Phase::streaming: return Liveness::running;
    case Phase::probing:
    case Phase::startingHelper:
    case Phase::booting: return Liveness::idle;
    case Phase::unavailable:
    case Phase::failed: return Liveness::failed;
    }
    return Liveness::idle;
}

PaneDragGhost SimulatorSession::dragGhost() const
{
    return {m_deviceName.value_or(QStringLiteral("iOS Simulator")), PaneDragGhost::Mark::simulator(), paneActivity()};
}

void SimulatorSession::attach(const std::optional<QString>& preferredDeviceUDID)
{
    if (isClosed())
        return;
    m_preferredDeviceUDID = preferredDeviceUDID;
    m_phase = Phase::probing;
}

void SimulatorSession::tearDown()
{
    if (!markClosed())
        return;
    setOnFocus({});
}

} // namespace qv
