#pragma once

#include "app/workspaces/CodingAgent.h"
#include "terminal/session/TerminalContinuity.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// A terminal pane as the session snapshot keeps it.
struct TerminalPaneSnapshot {
    QUuid id;
    QString workspaceID;
    CodingAgent agent = CodingAgent::shell;
    std::optional<QString> currentDirectory;
    std::optional<TerminalContinuity> continuity;
    // A standing agent's terminal comes back under the agent's name and profile.
    std::optional<QString> customTitle;
    std::optional<QUuid> profileID;

    bool operator==(const TerminalPaneSnapshot&) const = default;
};

} // namespace qv
