#pragma once

#include "chat/ChatTurnNeighbours.h"

#include <QPointer>

namespace qv {

class AgentMessageRouter;
class AgentMindStore;
class PluginConnectionStore;
class UuidSource;

// The chat store's neighbours in the application: the agents' minds, the router of their
// mail and the plugin connections, each read fresh for every turn. A store that is gone
// reads as empty. Main thread only.
class AgentTurnNeighbours final : public ChatTurnNeighbours {
public:
    AgentTurnNeighbours(AgentMindStore* minds, AgentMessageRouter* router, PluginConnectionStore* connections,
                        UuidSource* uuids = nullptr);

    void readMind(const AgentProfile& profile, MindRead done) override;
    ChatTurnSystemPrompt agentSystemPrompt(const AgentProfile& profile, const QString& home, const ChatThread& thread,
                                           const QStringList& places, const AgentMind& mind) override;
    void forwardMentions(const QString& prompt, const std::optional<AgentProfile>& profile,
                         const QUuid& threadID) override;
    void markDelivered(const QList<QUuid>& messageIDs) override;
    QStringList enabledPluginIDs(const AgentProfile& profile) const override;
    std::optional<PluginGatewayCredential> gatewayCredential(const QString& pluginID) const override;

private:
    QStringList connectedPluginIDs() const;

    QPointer<AgentMindStore> m_minds;
    QPointer<AgentMessageRouter> m_router;
    QPointer<PluginConnectionStore> m_connections;
    UuidSource* m_uuids;
};

} // namespace qv
