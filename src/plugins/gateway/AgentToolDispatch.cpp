/*
 * Lists the tools an agent may use and runs a call by choosing the handler from the tool's name.
 * Each group first makes sure its store or router still exists; scheduling and messaging check
 * their permission before that. Outcomes that may carry a change pass through settle, which tells
 * onLearn before the result is returned.
 */
#include "AgentToolDispatch.h"

#include "automation/RoutineCadence.h"
#include "agents/messaging/AgentMessageRouter.h"
#include "agents/messaging/AgentMessagingTools.h"
#include "agents/mind/AgentMindStore.h"
#include "automation/RoutineScheduleTool.h"
#include "automation/RoutineStore.h"

#include <QTimeZone>

namespace qv {

namespace {

MCPCallToolResult errorResult(const QString& text) { return MCPCallToolResult::text(text, true); }

// The handler's outcome, with the change reported before the result goes back.
MCPCallToolResult settle(const AgentToolContext& context, AgentToolResult<AgentToolOutcome> outcome)
{
    // A failed call reports no change, as it returns before onLearn is reached.
    if (!outcome)
        return errorResult(errorDescription(outcome.error()));
    if (outcome->change && context.onLearn)
        context.onLearn(*outcome->change);
    return outcome->result;
}

} // namespace

QList<MCPTool> agentServerTools(bool allowScheduling, bool allowMessaging)
{
    QList<MCPTool> tools = agentSelfTools();
    if (allowScheduling)
        tools.append(routineScheduleToolDefinition());
    if (allowMessaging)
        tools.append(agentMessagingTools());
    return tools;
}

MCPCallToolResult runAgentToolCall(const AgentToolContext& context, const QString& name,
                                   const AgentToolArguments& arguments)
{
    // The five names are gathered so that the store is checked once for all of them.
    const bool memoryTool = name == QLatin1String("memory_add") || name == QLatin1String("memory_update")
        || name == QLatin1String("memory_forget") || name == QLatin1String("memory_search")
        || name == QLatin1String("skill_used");
    if (memoryTool) {
        // The QPointer turns null when the store is destroyed, which is taken as the end of the
        // session.
        AgentMindStore* minds = context.minds.data();
        if (!minds)
            return errorResult(kAgentSessionEndedText);
        if (name == QLatin1String("memory_add"))
            return settle(context, runMemoryAddTool(arguments, context.profileID, *minds, context.memoryLimit));
        if (name == QLatin1String("memory_update"))
            return settle(context, runMemoryUpdateTool(arguments, context.profileID, *minds, context.memoryLimit));
        if (name == QLatin1String("memory_forget"))
            return settle(context, runMemoryForgetTool(arguments, context.profileID, *minds));
        if (name == QLatin1String("memory_search")) {
            // A search yields plain text and no change, so it does not go through settle.
            const AgentToolResult<QString> found = runMemorySearchTool(arguments, context.profileID, *minds);
            return found ? MCPCallToolResult::text(*found) : errorResult(errorDescription(found.error()));
        }
        // Only skill_used is left here. A name added to memoryTool without its own branch above
        // would run this handler.
        return settle(context, runSkillUsedTool(arguments, context.profileID, *minds));
    }
    if (name == QLatin1String("schedule")) {
        // Hiding the tool from the list does not stop a call by name, so the permission is tested
        // again here.
        if (!context.allowScheduling)
            return errorResult(kSchedulingOffText);
        RoutineStore* routines = context.routines.data();
        if (!routines)
            return errorResult(kAgentSessionEndedText);
        return settle(context, handleScheduleTool(arguments, context.profileID, *routines,
                                                  QDateTime::currentDateTimeUtc(), routineTimeZone()));
    }
    if (name == QLatin1String("agents_list") || name == QLatin1String("agent_send")) {
        // Permission comes before the router, so an agent without it gets the settings text even
        // when the router is gone.
        if (!context.allowMessaging)
            return errorResult(kMessagingOffText);
        AgentMessageRouter* router = context.router.data();
        if (!router)
            return errorResult(kAgentSessionEndedText);
        if (name == QLatin1String("agents_list"))
            return MCPCallToolResult::text(runAgentsListTool(context.profileID, *router));
        return settle(context, runAgentSendTool(arguments, context.profileID, context.threadID, *router));
    }
    return errorResult(kUnknownAgentToolText);
}

} // namespace qv
