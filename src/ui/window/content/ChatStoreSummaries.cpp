/*
 * Adapts the chat store to what the window and the message router ask for, returning thread
 * summaries and ids in place of whole threads. Calls that need a complete profile first go through
 * profileOf, which joins the window's summary with the stored profile. The chat store is held by
 * reference and must outlive this object; the profile store may be null.
 */
#include "ChatStoreSummaries.h"

#include "agents/messaging/AgentMessagingTools.h"
#include "agents/profiles/AgentProfile.h"
#include "chat/ChatStore.h"
#include "ui/window/content/AgentProfileStoreInterface.h"

namespace qv {

ChatStoreSummaries::ChatStoreSummaries(ChatStore& chats, AgentProfileStoreInterface* profiles)
    : m_chats(chats), m_profiles(profiles)
{
}

ChatThreadSummary ChatStoreSummaries::summaryOf(const ChatThread& thread)
{
    return {thread.id(), thread.provider(), thread.title()};
}

// The summary's name, engine and brief win over the stored ones, and everything else,
// allowAgentScheduling included, comes from the store. Without a stored profile the result is a
// fresh one built from the id and name.
AgentProfile ChatStoreSummaries::profileOf(const AgentProfileSummary& summary) const
{
    std::optional<AgentProfile> stored = m_profiles ? m_profiles->agentProfile(summary.id) : std::nullopt;
    AgentProfile profile = stored ? *stored : AgentProfile(summary.id, summary.name);
    profile.name = summary.name;
    profile.engine = summary.engine;
    profile.brief = summary.brief;
    return profile;
}

ChatThreadSummary ChatStoreSummaries::newGeneralChat(CodingAgent provider)
{
    return summaryOf(m_chats.newGeneralChat(provider, std::nullopt));
}

ChatThreadSummary ChatStoreSummaries::newAgentChat(const AgentProfileSummary& profile)
{
    return summaryOf(m_chats.newAgentChat(profileOf(profile)));
}

void ChatStoreSummaries::stopTurnsOnEngineChange(const AgentProfileSummary& profile)
{
    m_chats.stopTurnsOnEngineChange(profile.id, profile.engine);
}

void ChatStoreSummaries::syncDraftsWithProfile(const AgentProfileSummary& profile)
{
    m_chats.syncDraftsWithProfile(profileOf(profile));
}

int ChatStoreSummaries::activeThreadCountForProfile(const QUuid& profileID) const
{
    return m_chats.activeThreadCountForProfile(profileID);
}

std::optional<QUuid> ChatStoreSummaries::startWakeTurn(const AgentProfile& profile, const QList<AgentMessage>& mail)
{
    // The qualifier is needed: inside this method the plain name would find the member of the same
    // name and not the free function.
    const std::optional<ChatThread> thread = qv::startWakeTurn(m_chats, profile, mail);
    return thread ? std::optional(thread->id()) : std::nullopt;
}

std::optional<QString> ChatStoreSummaries::lastTurnFailure(const QUuid& threadID) const
{
    const ChatThread* thread = m_chats.threadWithID(threadID);
    if (!thread)
        return std::nullopt;
    const QList<ChatItem>& items = thread->items();
    // Walks back from the newest item and stops at the last user message, so an older turn's error
    // is not reported. For user, error, user, reply the result is none.
    for (auto item = items.crbegin(); item != items.crend(); ++item) {
        if (item->kind == ChatItem::Kind::error)
            return item->text;
        if (item->kind == ChatItem::Kind::user)
            break;
    }
    return std::nullopt;
}

void ChatStoreSummaries::addNote(const QUuid& threadID, const QString& text)
{
    m_chats.addNote(threadID, text);
}

std::optional<ChatThreadSummary> ChatStoreSummaries::threadWithID(const QUuid& id) const
{
    const ChatThread* thread = m_chats.threadWithID(id);
    return thread ? std::optional(summaryOf(*thread)) : std::nullopt;
}

AgentRunEventSubject* ChatStoreSummaries::agentRunEvents() { return &m_chats.agentRunEvents(); }

int ChatStoreSummaries::archiveThreadsOfProfile(const QUuid& profileID)
{
    int stayed = 0;
    for (const ChatThread& thread : m_chats.threadsForProfile(profileID)) {
        m_chats.archiveThread(thread.id());
        // The archive call's result is not used here, so a thread that can still be found counts
        // as one that stayed.
        if (m_chats.threadWithID(thread.id()))
            ++stayed;
    }
    return stayed;
}

} // namespace qv
