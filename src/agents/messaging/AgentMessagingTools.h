#pragma once

#include "agents/messaging/AgentMessage.h"
#include "agents/profiles/AgentProfile.h"
#include "agents/tools/AgentSelfTools.h"
#include "chat/ChatThread.h"
#include "mcp/MCPTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qv {

class AgentMessageRouter;
class ChatStore;
class UuidSource;

// How standing agents reach one another: the agents_list and agent_send tools their chat
// turns are served, the "## Messages" and "## Your teammates" sections of their briefings,
// and the turn that wakes an idle agent for its mail. Main thread, like the router.

// agents_list, then agent_send, as the descriptor files in ":/qv/agents/messaging/tools"
// define them; empty (and logged) when a file is broken, which the tests catch.
const QList<MCPTool>& agentMessagingTools();

// "- Scout — Writes release notes." from the name and the brief's first line, "no brief" for
// an empty one, and " · not taking messages" when the agent does not take messages.
QString teammateListLine(const AgentProfile& profile);

// The caller's teammates, one line each, or the sentence saying there are none.
QString runAgentsListTool(const QUuid& agentID, const AgentMessageRouter& router);

// Sends "message" to the teammate named by "to" (matched by handle, ignoring case and
// diacritics), answering with the sentence the agent reads and, when the message went out,
// the `messaged` change its chat shows.
AgentToolOutcome runAgentSendTool(const AgentToolArguments& arguments, const QUuid& agentID,
                                  const std::optional<QUuid>& originThreadID, AgentMessageRouter& router);

// The name's words joined by "-", folded for case and diacritics: two names with the same
// key name the same agent to a person.
QString agentHandleKey(const QString& name);

// The sender of a message as mail and wake prompts name it.
QString mailSenderName(const AgentMessage& message);

// "## Messages" with each message in a fence of its own; none without messages.
std::optional<QString> composeMailSection(const QList<AgentMessage>& messages, UuidSource& uuids);
// "## Your teammates" naming each teammate by "@" and handle; none without teammates.
std::optional<QString> composeTeammatesSection(const QStringList& teammateNames);
// The user text of a wake turn, naming the senders.
QString composeWakePrompt(const QList<AgentMessage>& messages);
// The senders of the mail, each once, in code-point order.
QStringList wakeSenderNames(const QList<AgentMessage>& messages);

// What a standing agent's turn is told beyond its briefing.
struct AgentPromptMail {
    // The agent's engine and whether its thread resumes an earlier session: a resumed Codex
    // session keeps the mail out, since its prompt is not read again.
    CodingAgent engine = CodingAgent::claude;
    bool resumes = false;
    QList<AgentMessage> pending;
    bool allowMessaging = false;
    QStringList teammateNames;
};

struct AgentSystemPrompt {
    QString text;
    // The messages the prompt carries: marked delivered once the turn's engine started.
    QList<QUuid> carriedMessageIDs;
    bool operator==(const AgentSystemPrompt&) const = default;
};

// The briefing, then the mail section, then the teammates section, each when it applies.
AgentSystemPrompt composeAgentSystemPrompt(const QString& briefing, const AgentPromptMail& mail, UuidSource& uuids);

// What the sender's chat says once when a wake of `name` failed: who, why, and that the
// message waits.
QString wakeFailureNote(const QString& name, const QString& reason);
// Why no wake turn of an agent on `engine` can run; none for an engine with chats.
std::optional<QString> wakeBlocker(CodingAgent engine);

// Starts a turn of the agent in a new thread of the chat store, titled "Mail from …", whose
// briefing carries the mail; none (and the mail stays pending) for an engine the chat cannot
// run or no mail. A turn that cannot start still leaves its thread, ended with the reason.
std::optional<ChatThread> startWakeTurn(ChatStore& store, const AgentProfile& profile,
                                        const QList<AgentMessage>& messages);

} // namespace qv
