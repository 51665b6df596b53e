/*
 * Offers no schedule tool and answers any schedule call with the same refusal, whatever its
 * arguments.
 */
#include "AgentScheduleToolStub.h"

namespace qv {

std::optional<MCPTool> scheduleToolDefinition() { return std::nullopt; }

AgentToolResult<AgentToolOutcome> runScheduleTool(const AgentToolArguments&, const QUuid&)
{
    return unexpected(AgentToolFailure(AgentToolError::refused(kSchedulingUnavailableText)));
}

} // namespace qv
