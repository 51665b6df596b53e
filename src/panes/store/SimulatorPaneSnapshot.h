#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// A simulator pane as the session snapshot keeps it: the device it streamed.
struct SimulatorPaneSnapshot {
    QUuid id;
    QString workspaceID;
    std::optional<QString> deviceUDID;
};

} // namespace qv
