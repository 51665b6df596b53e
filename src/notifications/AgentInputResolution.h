#pragma once

#include "notifications/TextValueEnum.h"

namespace qv {

// How an input request stopped being open: answered, the user turned to its
// target, its run settled, or it was still open when the application last stopped. Events
// never carry it; notification records store it.
enum class AgentInputResolution { answered, attended, runSettled, abandoned };

template <>
struct TextValues<AgentInputResolution> {
    static constexpr std::array<std::pair<AgentInputResolution, const char*>, 4> cases{{
        {AgentInputResolution::answered, "answered"},
        {AgentInputResolution::attended, "attended"},
        {AgentInputResolution::runSettled, "runSettled"},
        {AgentInputResolution::abandoned, "abandoned"},
    }};
};

} // namespace qv
