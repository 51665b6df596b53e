#pragma once

#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"
#include "chat/ChatEngineError.h"
#include "chat/ChatEngineEvent.h"
#include "chat/ToolApproval.h"

namespace qv {

struct ChatTurnRequest;

// The ways an owner holds a turn engine. An owner holding a ChatTurnEngine checks first
// whether it is a BatchedChatTurnEngine and then hands it a batch callback; otherwise it
// hands its per-event handler, which the engine feeds through deliverChatEngineEvents.
// Events arrive on the main thread.
class ChatTurnEngine {
public:
    virtual ~ChatTurnEngine() = default;

    // The agent tool this engine runs.
    virtual CodingAgent agent() const = 0;
    // True from the start of a turn until its exit has been handled or it was stopped.
    virtual bool isRunning() const = 0;
    virtual Expected<Ok, ChatEngineError> start(const ChatTurnRequest& request, ChatEngineEventHandler onEvent) = 0;
    // Stops the running turn; what the stopped run still prints is not delivered.
    virtual void stop() = 0;
    // Signals the running turn's child (SIGTERM, then SIGKILL 1.5 s later, or at once when
    // `immediately`) and leaves the run in place, so its end still arrives as the turn's
    // closing events. Nothing when no turn runs.
    virtual void terminate(bool immediately) = 0;
};

class BatchedChatTurnEngine : public virtual ChatTurnEngine {
public:
    // Each batch is what one read of the child's output produced, delivered as one block.
    virtual Expected<Ok, ChatEngineError> startBatched(const ChatTurnRequest& request, ChatEngineBatchHandler onBatch) = 0;
};

// The kind of engine a thread pane's engine lease makes per agent.
class ThreadPaneEngine : public virtual ChatTurnEngine {
public:
    // Stops a running turn; false when none was running. A pane calls it when it closes.
    virtual bool stopIfRunning() = 0;
    // The user's answer to a tool call that waits for approval. The chat tools take no
    // answer on a running turn, so the default ignores it; deny-and-stop reaches the turn as
    // a stop instead.
    virtual void answerApproval(const PendingToolApproval& approval, ToolApprovalDecision decision)
    {
        Q_UNUSED(approval);
        Q_UNUSED(decision);
    }
};

} // namespace qv
