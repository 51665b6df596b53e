#pragma once

#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"
#include "chat/ChatEngineError.h"
#include "chat/ChatEngineEvent.h"
#include "chat/ChatTurnEngine.h"
#include "chat/ToolApproval.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

struct ChatTurnRequest;

// The holder of a thread pane's own engine: made lazily for the thread's provider, kept
// across the turns of one conversation and stamped with a generation. The pane raises its
// generation whenever the old engine must stop mattering (a provider switch, a fresh
// conversation, closing) and every start, retirement, interrupt and relayed event compares
// against the newest generation adopted here, so the order in which those queued calls run
// never lets a replaced engine touch the thread or a stale retirement kill a newer engine.
//
// Owned through a shared pointer by its thread session and by the queued calls that act on
// it; the relays handed to engines hold it weakly. Main thread only.
class ThreadEngineLease : public std::enable_shared_from_this<ThreadEngineLease> {
public:
    using EngineFactory = std::function<std::unique_ptr<ThreadPaneEngine>(CodingAgent)>;
    enum class Retirement {
        // Leaves an engine a start of that very generation already made.
        exclusive,
        // Stops it as well: nothing of the pane may run on.
        inclusive,
    };

    explicit ThreadEngineLease(EngineFactory makeEngine);
    ~ThreadEngineLease();
    ThreadEngineLease(const ThreadEngineLease&) = delete;
    ThreadEngineLease& operator=(const ThreadEngineLease&) = delete;

    // A chat engine for the agent, idle.
    static std::unique_ptr<ThreadPaneEngine> makeChatEngine(CodingAgent agent);

    // Starts one turn. A generation older than the lease's does nothing and succeeds; the
    // same generation and provider reuse the engine; anything else replaces it. The
    // engine's start error comes back unchanged. Each event reaches `onEvent` only while
    // the lease exists and still stands at `generation`.
    Expected<Ok, ChatEngineError> start(uint64_t generation, CodingAgent provider, const ChatTurnRequest& request,
                                        ChatEngineEventHandler onEvent);
    // Adopts `generation` and stops and drops the engine, when the lease's generation is
    // lower (exclusive) or lower or equal (inclusive).
    void retire(uint64_t generation, Retirement form);
    // Asks the running child of the current engine to end (SIGTERM, then SIGKILL after the
    // grace period); its end still arrives as the turn's closing events. Only at the
    // lease's own generation.
    void interrupt(uint64_t generation);
    // Hands the answer to the engine of that generation.
    void answerApproval(uint64_t generation, const PendingToolApproval& approval, ToolApprovalDecision decision);

    uint64_t generation() const { return m_generation; }
    ThreadPaneEngine* engine() const { return m_engine.get(); }
    const std::optional<CodingAgent>& provider() const { return m_provider; }

private:
    void dropEngine();

    EngineFactory m_makeEngine;
    std::unique_ptr<ThreadPaneEngine> m_engine;
    std::optional<CodingAgent> m_provider;
    uint64_t m_generation = 0;
};

} // namespace qv
