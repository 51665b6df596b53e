#pragma once

#include "agents/tools/AgentSelfTools.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

class QTimeZone;

namespace qv {

class RoutineStore;

// The "schedule" tool a standing agent manages its own routines with: create, list, pause,
// resume, remove and run now. Its definition is a descriptor file in the resources
// (":/qv/automation/tools"); the handler runs on the main thread and reaches routines only
// through the store, and only the calling agent's own.

// The one definition; empty (and logged) when the descriptor is broken, which the tests catch.
const QList<MCPTool>& routineScheduleToolDefinition();

// One call: the reply and, after a successful change, the note for the agent's chat. Every
// refusal is an error result with its sentence; the call itself never fails.
AgentToolOutcome handleScheduleTool(const AgentToolArguments& arguments, const QUuid& agent, RoutineStore& store,
                                    const QDateTime& now, const QTimeZone& zone);

// The agent's routines, one line each, oldest first; "You have no routines." without any.
QString describeRoutinesForAgent(const RoutineStore& store, const QUuid& agent);

} // namespace qv
