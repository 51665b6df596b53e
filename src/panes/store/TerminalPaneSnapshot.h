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
    // The pane's number among its workspace's panes of the same agent, so "Terminal 2" comes
    // back as "Terminal 2" whatever was closed before it. None in records from before it was kept.
    std::optional<int> ordinal;

    bool operator==(const TerminalPaneSnapshot&) const = default;
};

} // namespace qv
