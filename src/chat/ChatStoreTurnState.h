#pragma once

// The chat store's own records of turns and reflections; only its sources include this.
#include "agents/profiles/AgentProfile.h"
#include "chat/ChatStore.h"
#include "chat/ChatTurnEngine.h"

namespace qv {

// A thread's record in one of the store's per-thread maps: made on first need, or looked up.
template <class State>
State& perThreadState(std::map<QUuid, std::unique_ptr<State>>& states, const QUuid& threadID)
{
    std::unique_ptr<State>& state = states[threadID];
    if (!state)
        state = std::make_unique<State>();
    return *state;
}

template <class State>
State* findPerThreadState(const std::map<QUuid, std::unique_ptr<State>>& states, const QUuid& threadID)
{
    const auto found = states.find(threadID);
    return found == states.end() ? nullptr : found->second.get();
}

// Everything one thread's turn holds, from its send to its end. Nothing of a turn lives
// anywhere else, so an archive, a stop, an engine change or a discard that ends the turn
// cannot leave a lease, a renewal or a waiting call behind.
struct ChatStore::TurnState {
    // Set while the turn runs; what the transcript's timer counts from.
    std::optional<QDateTime> startedAt;
    std::optional<PerfToken> perf;
    // The run its events are named by, and the agent's name in them.
    std::optional<QUuid> runID;
    std::optional<QString> agentName;
    // The engine run whose events the thread takes; a run dropped by an engine change keeps
    // printing until its child is gone, and none of that may reach the thread.
    uint64_t engineRun = 0;
    // The tool and profile an agent's turn was sent with.
    std::optional<CodingAgent> engine;
    std::shared_ptr<const AgentProfile> profile;
    bool stoppedByUser = false;
    bool suppressCompletion = false;
    // The cards shown, oldest first, and the gateway calls waiting behind them.
    QList<PendingToolApproval> approvals;
    QList<GatewayApprovalWaiter> waiters;
    // From the send until its lease arrives.
    std::shared_ptr<GatewayPreparation> preparation;
    std::optional<QUuid> gatewaySession;
    std::function<void()> cancelRenewal;
    // Streamed text not applied yet, and its pending flush.
    ChatEngineEventBatch queuedDeltas;
    qint64 queuedDeltaBytes = 0;
    std::optional<DeltaFlush> deltaFlush;
};

// One thread's look back after its turns: the profile of its latest agent turn, and the
// run now current, from its lease to its engine's end.
struct ChatStore::ReflectionState {
    std::shared_ptr<const AgentProfile> profile;
    std::optional<QUuid> runID;
    std::optional<QUuid> sessionID;
    std::shared_ptr<ReflectionTask> task;
    std::unique_ptr<ChatTurnEngine> engine;
};

} // namespace qv
