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
};

} // namespace qv
