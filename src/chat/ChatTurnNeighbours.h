#pragma once

#include "agents/profiles/AgentProfile.h"
#include "plugins/PluginGatewayCredential.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qv {

class ChatThread;

// An agent turn's system prompt and the agent messages it carries, in the order of its
// mail section; those are marked delivered only once the turn's engine has started.
struct ChatTurnSystemPrompt {
    std::optional<QString> text;
    QList<QUuid> deliveredMessageIDs;
};

// What sending a turn takes from the areas that stand above the chat store: the agents'
// briefings, mail and teammates, and the plugin connections. Main thread only.
class ChatTurnNeighbours {
public:
    virtual ~ChatTurnNeighbours() = default;

    // The briefing, then the agent's pending mail (kept out of a resumed Codex session,
    // whose prompt is not read again), then its teammates.
    virtual ChatTurnSystemPrompt agentSystemPrompt(const AgentProfile& profile, const QString& home,
                                                   const ChatThread& thread, const QStringList& places) = 0;
    // Sends the prompt to every teammate it mentions by handle.
    virtual void forwardMentions(const QString& prompt, const std::optional<AgentProfile>& profile,
                                 const QUuid& threadID) = 0;
    virtual void markDelivered(const QList<QUuid>& messageIDs) = 0;
    // The connected plugins' ids that the agent has not turned off, sorted.
    virtual QStringList enabledPluginIDs(const AgentProfile& profile) const = 0;
    virtual std::optional<PluginGatewayCredential> gatewayCredential(const QString& pluginID) const = 0;
};

} // namespace qv
