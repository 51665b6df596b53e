#pragma once

#include "app/workspaces/CodingAgent.h"
#include "terminal/session/TerminalLaunch.h"

#include <QString>

#include <optional>

namespace qv {

// One session that a launch will start; the wizard previews exactly the list it launches.
struct LaunchSlot {
    int index = 0;
    CodingAgent agent = CodingAgent::shell;
    std::optional<QString> roleLabel;
    std::optional<QString> prompt;
    // Present only when `prompt` is, and even then the title maker may give none.
    std::optional<QString> workTitle;

    bool operator==(const LaunchSlot&) const = default;

    // Whether the prompt can reach the agent tool as one program argument, which the kernel
    // caps (terminating zero included); no prompt always fits.
    bool promptFitsOneArgument() const
    {
        return !prompt || prompt->toUtf8().size() + 1 <= TerminalLaunch::kMaxArgumentBytes;
    }
};

} // namespace qv
