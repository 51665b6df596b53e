#pragma once

#include "notifications/TextValueEnum.h"

namespace qv {

// What a run waits for: the user's decision on a tool call, an answer to its
// question, or some other input.
enum class AgentInputRequestKind { toolApproval, question, unknown };

template <>
struct TextValues<AgentInputRequestKind> {
    static constexpr std::array<std::pair<AgentInputRequestKind, const char*>, 3> cases{{
        {AgentInputRequestKind::toolApproval, "toolApproval"},
        {AgentInputRequestKind::question, "question"},
        {AgentInputRequestKind::unknown, "unknown"},
    }};
};

} // namespace qv
