#pragma once

#include "agents/mind/AgentMindStore.h"
#include "agents/profiles/AgentProfile.h"
#include "base/Expected.h"
#include "plugins/PluginGatewayCredential.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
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
    using MindRead = std::function<void(Expected<AgentMind, QString>)>;

    virtual ~ChatTurnNeighbours() = default;

    // The agent's memory and skills as its turn starts, read away from the main thread since
    // an agent's shell can leave anything in them; `done` runs later on the main thread with
    // the mind, or with why it could not be read.
    virtual void readMind(const AgentProfile& profile, MindRead done) = 0;
    // The briefing over that mind, then the agent's pending mail (kept out of a resumed Codex
    // session, whose prompt is not read again), then its teammates.
    virtual ChatTurnSystemPrompt agentSystemPrompt(const AgentProfile& profile, const QString& home,
                                                   const ChatThread& thread, const QStringList& places,
                                                   const AgentMind& mind) = 0;
    // Sends the prompt to every teammate it mentions by handle.
    virtual void forwardMentions(const QString& prompt, const std::optional<AgentProfile>& profile,
                                 const QUuid& threadID) = 0;
    virtual void markDelivered(const QList<QUuid>& messageIDs) = 0;
    // The connected plugins' ids that the agent has not turned off, sorted.
    virtual QStringList enabledPluginIDs(const AgentProfile& profile) const = 0;
    virtual std::optional<PluginGatewayCredential> gatewayCredential(const QString& pluginID) const = 0;
};

} // namespace qv
