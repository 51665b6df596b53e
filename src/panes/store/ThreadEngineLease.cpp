#include "panes/store/ThreadEngineLease.h"

#include "chat/ChatEngine.h"
#include "chat/ChatTurnRequest.h"

namespace qv {

ThreadEngineLease::ThreadEngineLease(EngineFactory makeEngine) : m_makeEngine(std::move(makeEngine)) {}

ThreadEngineLease::~ThreadEngineLease()
{
    dropEngine();
}

std::unique_ptr<ThreadPaneEngine> ThreadEngineLease::makeChatEngine(CodingAgent agent)
{
    return std::make_unique<ChatEngine>(agent);
}

Expected<Ok, ChatEngineError> ThreadEngineLease::start(uint64_t generation, CodingAgent provider,
                                                       const ChatTurnRequest& request, ChatEngineEventHandler onEvent)
{
    // A start queued before the pane moved on must not revive what was retired.
    if (generation < m_generation)
        return Ok{};
    if (!(generation == m_generation && m_provider == provider && m_engine)) {
        dropEngine();
        m_engine = m_makeEngine(provider);
        m_provider = provider;
        m_generation = generation;
    }
    std::weak_ptr<ThreadEngineLease> weak = weak_from_this();
    return m_engine->start(request, [weak, generation, onEvent = std::move(onEvent)](const ChatEngineEvent& event) {
        // Checked per event: a batch that straddles a retirement loses only what follows it.
        const std::shared_ptr<ThreadEngineLease> lease = weak.lock();
        if (lease && lease->m_generation == generation)
            onEvent(event);
    });
}

void ThreadEngineLease::retire(uint64_t generation, Retirement form)
{
    const bool acts = form == Retirement::exclusive ? m_generation < generation : m_generation <= generation;
    if (!acts)
        return;
    m_generation = generation;
    dropEngine();
}

void ThreadEngineLease::interrupt(uint64_t generation)
{
    if (generation != m_generation || !m_engine || !m_engine->isRunning())
        return;
    m_engine->terminate(false);
}

void ThreadEngineLease::answerApproval(uint64_t generation, const PendingToolApproval& approval,
                                       ToolApprovalDecision decision)
{
    if (generation == m_generation && m_engine)
        m_engine->answerApproval(approval, decision);
}

void ThreadEngineLease::dropEngine()
{
    if (m_engine)
        m_engine->stop();
    m_engine.reset();
    m_provider.reset();
}

} // namespace qv
