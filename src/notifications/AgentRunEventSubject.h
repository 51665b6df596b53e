#pragma once

#include "notifications/AgentRunEvent.h"
#include "notifications/AgentRunEventSubscription.h"

#include <functional>
#include <memory>
#include <vector>

namespace qv {

// A pass-through stream of run events that never fails and never completes. It keeps no
// history: send() calls, in the order they attached, the receivers attached at that moment
// and returns after they ran; with none attached the event is dropped. A receiver attached
// during a send sees the next event, not the current one.
//
//     AgentRunEventSubscription s = subject.subscribe([](const AgentRunEvent& e) { ... });
//     subject.send(event);
//
// Main thread only, like every producer and consumer of run events. Subscriptions may
// outlive the subject; they then do nothing.
class AgentRunEventSubject {
public:
    using Receiver = std::function<void(const AgentRunEvent&)>;

    AgentRunEventSubject();
    AgentRunEventSubject(const AgentRunEventSubject&) = delete;
    AgentRunEventSubject& operator=(const AgentRunEventSubject&) = delete;

    AgentRunEventSubscription subscribe(Receiver receiver);
    void send(const AgentRunEvent& event) const;

    qsizetype subscriberCount() const;

private:
    std::shared_ptr<AgentRunEventSubscription::Receivers> m_receivers;
};

} // namespace qv
