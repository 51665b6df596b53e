#pragma once

#include "agents/AgentMindChange.h"
#include "agents/tools/AgentSelfTools.h"
#include "mcp/MCPTypes.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

class AgentMessageRouter;
class AgentMindStore;
class RoutineStore;

// What the agent server of one gateway session knows of its agent: who it is, in which
// thread it works, where its memory lives and what the builder allowed it. Fixed for the
// session; the stores and the router live on the main thread and are read only there.
struct AgentToolContext {
    QUuid profileID;
    QUuid threadID;
    QPointer<AgentMindStore> minds;
    // MEMORY.md's cap for this agent.
    qsizetype memoryLimit = 2200;
    bool allowScheduling = false;
    bool allowMessaging = false;
    // The router the messaging tools send through; the application's shared one in the app.
    QPointer<AgentMessageRouter> router;
    // The routines the schedule tool changes; none ends the call with the session text.
    QPointer<RoutineStore> routines;
    // Told of each change the agent made to itself, on the main thread, before the call is
    // answered.
    std::function<void(const AgentMindChange&)> onLearn;
};

inline const QString kAgentSessionEndedText = QStringLiteral("This Quorvantel agent session ended.");
inline const QString kUnknownAgentToolText = QStringLiteral("Unknown agent tool.");
inline const QString kSchedulingOffText
    = QStringLiteral("Scheduling is off for this agent. The builder turns it on in Settings.");
inline const QString kMessagingOffText
    = QStringLiteral("Messaging is off for this agent. The builder turns it on in Settings.");

// The agent server's tools/list: the memory and skill tools, the schedule tool when
// scheduling is allowed, then agents_list and agent_send when messaging is allowed.
QList<MCPTool> agentServerTools(bool allowScheduling, bool allowMessaging);

// Runs one agent tool call on the main thread: the permission checks, the handler, and
// `onLearn` with the change it reported. Every failure is an error result with one text item.
MCPCallToolResult runAgentToolCall(const AgentToolContext& context, const QString& name,
                                   const AgentToolArguments& arguments);

} // namespace qv
