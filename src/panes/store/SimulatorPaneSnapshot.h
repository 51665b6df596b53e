#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// A simulator pane as the session snapshot keeps it: the device it streamed.
struct SimulatorPaneSnapshot {
    QUuid id;
    QString workspaceID;
    std::optional<QString> deviceUDID;
    // The payload object as it was read, keys this build does not know included, so that a
    // pane whose own session cannot use everything in it writes it back as it was. Empty for
    // a pane opened in this run.
    QJsonObject storedPayload;

    bool operator==(const SimulatorPaneSnapshot&) const = default;
};

} // namespace qv
