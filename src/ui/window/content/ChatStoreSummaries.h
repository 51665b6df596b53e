#pragma once

#include "ui/window/content/ChatStoreInterface.h"

namespace qv {

class AgentProfileStoreInterface;
class ChatStore;
class ChatThread;

// The window's new chats and profile saves on the chat store. The window hands over an
// agent's summary; the whole profile, which new threads and drafts copy their engine
// settings from, comes from the profile store, with the summary's fields over it.
class ChatStoreSummaries final : public ChatStoreInterface {
public:
    ChatStoreSummaries(ChatStore& chats, AgentProfileStoreInterface* profiles);

    ChatThreadSummary newGeneralChat(CodingAgent provider) override;
    ChatThreadSummary newAgentChat(const AgentProfileSummary& profile) override;
    void stopTurnsOnEngineChange(const AgentProfileSummary& profile) override;
    void syncDraftsWithProfile(const AgentProfileSummary& profile) override;
    int activeThreadCountForProfile(const QUuid& profileID) const override;
    std::optional<QUuid> startWakeTurn(const AgentProfile& profile, const QList<AgentMessage>& mail) override;
    std::optional<QString> lastTurnFailure(const QUuid& threadID) const override;
    void addNote(const QUuid& threadID, const QString& text) override;
    std::optional<ChatThreadSummary> threadWithID(const QUuid& id) const override;
    AgentRunEventSubject* agentRunEvents() override;
    int archiveThreadsOfProfile(const QUuid& profileID) override;

    static ChatThreadSummary summaryOf(const ChatThread& thread);

private:
    AgentProfile profileOf(const AgentProfileSummary& summary) const;

    ChatStore& m_chats;
    AgentProfileStoreInterface* m_profiles;
};

} // namespace qv
