#pragma once

#include "panes/store/PaneSessionBase.h"

#include <memory>
#include <optional>

namespace qv {

struct SimulatorPaneSnapshot;

// A simulator pane's session: the device it streams, the phase of the stream and the focus
// hook the store installs. The stream itself (helper process, connection, frames) belongs
// to the simulator pane.
class SimulatorSession : public PaneSessionBase {
    Q_OBJECT
public:
    enum class Phase { probing, startingHelper, booting, streaming, unavailable, failed };

    SimulatorSession(const Workspace& workspace, const QUuid& paneID, QObject* parent = nullptr);

    PaneKind kind() const override { return PaneKind::simulator; }
    PaneDragGhost dragGhost() const override;

    std::optional<QString> deviceName() const { return m_deviceName; }
    void setDeviceName(std::optional<QString> name) { m_deviceName = std::move(name); }
    Phase phase() const { return m_phase; }
    void setPhase(Phase phase) { m_phase = phase; }
    PaneDragGhost::Liveness paneActivity() const;

    // Looks for a simulator, preferring the given device, and starts streaming it; nothing
    // once closed.
    void attach(const std::optional<QString>& preferredDeviceUDID = std::nullopt);
    std::optional<QString> preferredDeviceUDID() const { return m_preferredDeviceUDID; }

    // Once only: the attach task, the connection and the streaming helper stop, the stream
    // view is hidden and wants no frames, and the focus hooks go.
    void tearDown();

    // The stored record a restored pane came from: until the simulator pane keeps all of
    // it, the saved session gets it back as it was read. None for a pane opened this run.
    const std::shared_ptr<const SimulatorPaneSnapshot>& restoredRecord() const { return m_restoredRecord; }
    void setRestoredRecord(std::shared_ptr<const SimulatorPaneSnapshot> record) { m_restoredRecord = std::move(record); }

private:
    std::optional<QString> m_deviceName;
    std::optional<QString> m_preferredDeviceUDID;
    Phase m_phase = Phase::probing;
    std::shared_ptr<const SimulatorPaneSnapshot> m_restoredRecord;
};

} // namespace qv
