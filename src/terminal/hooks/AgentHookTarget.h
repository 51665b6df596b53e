#pragma once

#include "app/workspaces/CodingAgent.h"
#include "notifications/AgentInputRequest.h"
#include "notifications/AgentRunOutcome.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// What the agent hook listener needs of a terminal pane's session: its identity and agent,
// and the notes it hands on from the agent tool's hooks. The session implements it; the
// listener holds it only through a guarded pointer to `hookLifetime()`, so a released pane
// simply stops hearing from its hooks. Every call comes on the main thread.
class AgentHookTarget {
public:
    virtual ~AgentHookTarget() = default;

    // The object whose destruction ends the registration: the session itself.
    virtual QObject* hookLifetime() = 0;
    // The pane session's id, the last part of its hook endpoint.
    virtual QUuid hookPaneID() const = 0;
    virtual CodingAgent hookAgent() const = 0;

    // The tool's own conversation id, which the session keeps as its continuity with its
    // agent for a later resume. Never called for a plain shell.
    virtual void noteAgentSessionID(const QUuid& agentSessionID) = 0;
    // The user submitted a prompt: a new agent turn begins.
    virtual void notePromptSubmitted() = 0;
    // The text of that prompt, for the pane title; not called for slash commands.
    virtual void notePromptTitle(const QString& prompt) = 0;
    virtual void noteNeedsInput(const AgentInputRequest& request) = 0;
    virtual void noteTurnSettled(AgentRunOutcome outcome, const std::optional<QString>& providerEventID) = 0;
};

} // namespace qv
