#pragma once

#include "app/workspaces/CodingAgent.h"
#include "ui/window/content/AgentProfileSummary.h"
#include "ui/window/content/ChatThreadSummary.h"

namespace qv {

// What the window needs of the chat store. Main thread.
class ChatStoreInterface {
public:
    virtual ~ChatStoreInterface() = default;

    // A fresh general chat with the provider: an empty draft is reused, else a thread is made.
    virtual ChatThreadSummary newGeneralChat(CodingAgent provider) = 0;
    // Drops the agent's empty drafts and makes a fresh thread bound to it.
    virtual ChatThreadSummary newAgentChat(const AgentProfileSummary& profile) = 0;
    // The profile's engine changed: its running turns stop and its threads move to the engine.
    virtual void stopTurnsOnEngineChange(const AgentProfileSummary& profile) = 0;
    // Agent-bound threads take their profiles' current provider and model.
    virtual void syncThreadsWithProfiles() = 0;
};

} // namespace qv
