#pragma once

#include "notifications/TextValueEnum.h"

namespace qv {

// The kind of surface a run belongs to, and so what a target's id names: a standing
// agent's chat thread, a thread pane's session or a terminal pane's session.
enum class AgentRunSource { agentChat, codeThread, codeTerminal };

template <>
struct TextValues<AgentRunSource> {
    static constexpr std::array<std::pair<AgentRunSource, const char*>, 3> cases{{
        {AgentRunSource::agentChat, "agentChat"},
        {AgentRunSource::codeThread, "codeThread"},
        {AgentRunSource::codeTerminal, "codeTerminal"},
    }};
};

} // namespace qv
