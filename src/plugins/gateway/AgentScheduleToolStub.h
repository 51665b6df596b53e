#pragma once

#include "agents/tools/AgentSelfTools.h"

#include <QUuid>

#include <optional>

namespace qv {

// Stands in for the routines' schedule tool until the routine scheduler lands: it publishes
// no definition, so no agent is offered it, and a call by name is refused with a sentence
// that says scheduling cannot run yet.
inline const QString kSchedulingUnavailableText
    = QStringLiteral("Scheduling is not available in this version of Quorvantel yet.");

std::optional<MCPTool> scheduleToolDefinition();
AgentToolResult<AgentToolOutcome> runScheduleTool(const AgentToolArguments& arguments, const QUuid& agent);

} // namespace qv
