/*
 * Connects a chat turn to the agents' minds, their mail and the plugin connections. The mind that
 * readMind delivers is handed back to agentSystemPrompt, which composes a briefing from it and
 * joins that with the pending mail. The prompt returns with the ids of the messages it carried,
 * the kind of list markDelivered takes. Each store is checked before use, and a missing one gives
 * an empty answer or no action.
 */
#include "AgentTurnNeighbours.h"

#include "agents/briefing/AgentBriefing.h"
#include "agents/messaging/AgentMessageRouter.h"
#include "agents/messaging/AgentMessageStore.h"
#include "agents/messaging/AgentMessagingTools.h"
#include "agents/mind/AgentMindStore.h"
#include "agents/profiles/AgentMentionSource.h"
#include "base/UuidSource.h"
#include "chat/ChatStore.h"
#include "chat/ChatThread.h"
#include "plugins/PluginConnectionStore.h"

namespace qv {

// The stores are held weakly and not owned. The UUID source is a plain pointer that must outlive
// this object; null selects the system source.
AgentTurnNeighbours::AgentTurnNeighbours(AgentMindStore* minds, AgentMessageRouter* router,
                                         PluginConnectionStore* connections, UuidSource* uuids)
    : m_minds(minds),
      m_router(router),
      m_connections(connections),
      m_uuids(uuids ? uuids : &UuidSource::system())
{
}

QStringList AgentTurnNeighbours::connectedPluginIDs() const
{
    return m_connections ? m_connections->connectedPluginIDs() : QStringList();
}

void AgentTurnNeighbours::readMind(const AgentProfile& profile, MindRead done)
{
    // Without a store `done` runs before this method returns, so a caller must have its state
    // ready before calling and not count on a later callback.
    if (m_minds)
        m_minds->loadMindInBackground(profile.id, std::move(done));
    else
        done(AgentMind());
}

ChatTurnSystemPrompt AgentTurnNeighbours::agentSystemPrompt(const AgentProfile& profile, const QString& home,
                                                            const ChatThread& thread, const QStringList& places,
                                                            const AgentMind& mind)
{
    const QString briefing
        = composeBriefing(profile, AgentHome{home}, mind, profile.memoryBudget.value_or(ChatStore::kDefaultMemoryBudget),
                          connectedPluginIDs(), places, *m_uuids);
    AgentPromptMail mail;
    mail.engine = profile.engine;
    // A thread with a resume cursor is one the engine can pick up again, which the prompt composer
    // is told.
    mail.resumes = thread.resumeCursor().has_value();
    mail.allowMessaging = profile.allowAgentMessaging;
    if (m_router) {
        mail.pending = m_router->store().pendingMessages(profile.id);
        for (const AgentProfile& teammate : m_router->teammates(profile.id))
            mail.teammateNames.append(teammate.name);
    }
    const AgentSystemPrompt prompt = composeAgentSystemPrompt(briefing, mail, *m_uuids);
    // The ids come from the composed prompt and not from the pending list, so a message left out
    // of the prompt is not reported as carried.
    return {prompt.text, prompt.carriedMessageIDs};
}

void AgentTurnNeighbours::forwardMentions(const QString& prompt, const std::optional<AgentProfile>& profile,
                                          const QUuid& threadID)
{
    if (!m_router)
        return;
    // With a profile the roster is that agent's teammates; without one the router is asked with no
    // agent to start from.
    const QList<AgentProfile> roster = m_router->teammates(profile ? std::optional(profile->id) : std::nullopt);
    // Each mentioned agent gets the whole prompt as a message from the builder, tied to this
    // thread.
    for (const AgentProfile& mentioned : AgentMentionSource::mentionedAgents(prompt, roster))
        m_router->send(prompt, AgentMessage::Party::builder(), mentioned, threadID);
}

void AgentTurnNeighbours::markDelivered(const QList<QUuid>& messageIDs)
{
    // A failed save leaves the marks in memory; the turn goes on either way.
    if (m_router)
        m_router->store().markDelivered(messageIDs, QDateTime::currentDateTimeUtc());
}

QStringList AgentTurnNeighbours::enabledPluginIDs(const AgentProfile& profile) const
{
    return profile.enabledPluginIDs(connectedPluginIDs());
}

std::optional<PluginGatewayCredential> AgentTurnNeighbours::gatewayCredential(const QString& pluginID) const
{
    return m_connections ? m_connections->gatewayCredential(pluginID) : std::nullopt;
}

} // namespace qv
