#pragma once

#include "notifications/AgentRunEventSubject.h"

namespace qv {

// The one process-wide stream on which terminal panes and thread panes publish their run
// events, and from which the notification store and the autopilot read them. Made on first
// use (safely, even when several threads get there together) and never released; no other
// instance exists. The chat store has a subject of its own instead, which the agent message
// router follows.
class AgentRunEventBus final {
public:
    static AgentRunEventBus& shared();

    AgentRunEventSubject& events() { return m_events; }

    AgentRunEventBus(const AgentRunEventBus&) = delete;
    AgentRunEventBus& operator=(const AgentRunEventBus&) = delete;

private:
    AgentRunEventBus() = default;

    AgentRunEventSubject m_events;
};

} // namespace qv
