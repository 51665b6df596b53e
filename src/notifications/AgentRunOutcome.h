#pragma once

#include "notifications/TextValueEnum.h"

namespace qv {

// How a run ended.
enum class AgentRunOutcome { completed, failed, cancelled };

template <>
struct TextValues<AgentRunOutcome> {
    static constexpr std::array<std::pair<AgentRunOutcome, const char*>, 3> cases{{
        {AgentRunOutcome::completed, "completed"},
        {AgentRunOutcome::failed, "failed"},
        {AgentRunOutcome::cancelled, "cancelled"},
    }};
};

} // namespace qv
