#pragma once

#include "app/workspaces/CodingAgent.h"
#include "ui/window/content/AgentProfileSummary.h"
#include "ui/window/content/ChatThreadSummary.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

class AgentProfile;
class AgentRunEventSubject;
struct AgentMessage;

// What the window needs of the chat store. Main thread.
class ChatStoreInterface {
public:
    virtual ~ChatStoreInterface() = default;

    // A fresh general chat with the provider: an empty draft is reused, else a thread is made.
    virtual ChatThreadSummary newGeneralChat(CodingAgent provider) = 0;
    // A fresh chat of the agent: its nearest empty draft is reused, else a thread is made.
    virtual ChatThreadSummary newAgentChat(const AgentProfileSummary& profile) = 0;
    // The profile's engine changed: its running turns stop and its threads move to the engine.
    virtual void stopTurnsOnEngineChange(const AgentProfileSummary& profile) = 0;
    // The agent's empty drafts take the saved profile's engine settings.
    virtual void syncDraftsWithProfile(const AgentProfileSummary& profile) = 0;

    // What the agent message router asks of the chat store.
    // How many of the agent's threads are running or waiting.
    virtual int activeThreadCountForProfile(const QUuid& profileID) const = 0;
    // Starts a turn of the agent in a new thread whose briefing carries the mail; the
    // thread, or none when no turn was started.
    virtual std::optional<QUuid> startWakeTurn(const AgentProfile& profile, const QList<AgentMessage>& mail) = 0;
    // Why the last turn of the thread failed, as its transcript shows it.
    virtual std::optional<QString> lastTurnFailure(const QUuid& threadID) const = 0;
    // A note at the end of the thread's transcript; nothing for an unknown thread.
    virtual void addNote(const QUuid& threadID, const QString& text) = 0;
    // The thread with that id; none when it was deleted.
    virtual std::optional<ChatThreadSummary> threadWithID(const QUuid& id) const = 0;
    // Moves every chat of the agent to the archived chats, each turn stopped first; how
    // many stayed because the archive could not be saved.
    virtual int archiveThreadsOfProfile(const QUuid& profileID) = 0;
    // The store's own run events: a settled event with the agent's id when a turn ends.
    virtual AgentRunEventSubject* agentRunEvents() = 0;
};

} // namespace qv
