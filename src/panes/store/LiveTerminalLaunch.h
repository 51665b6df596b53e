#pragma once

#include "app/workspaces/CodingAgent.h"
#include "app/workspaces/Workspace.h"
#include "terminal/session/TerminalContinuity.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

class AgentRunEventBus;

// Everything a terminal pane's session is built with. Building it launches the process.
struct LiveTerminalLaunch {
    CodingAgent agent = CodingAgent::shell;
    Workspace workspace;
    std::optional<QString> initialPrompt;
    // The launch wizard slot's work title, from which the pane's generated title is made.
    std::optional<QString> workTitle;
    // The pane's number among the workspace's panes of the same agent.
    int ordinal = 1;
    QUuid id;
    // None starts in the workspace folder.
    std::optional<QString> currentDirectory;
    std::optional<TerminalContinuity> resume;
    AgentRunEventBus* completionEvents = nullptr;
    double fontSize = 13;
};

} // namespace qv
