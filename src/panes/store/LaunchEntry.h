#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QString>

#include <optional>

namespace qv {

// One terminal pane of a launch tab: the launch wizard makes one from each of its slots.
struct LaunchEntry {
    CodingAgent agent = CodingAgent::shell;
    std::optional<QString> prompt;
    std::optional<QString> workTitle;
};

} // namespace qv
