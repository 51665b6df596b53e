#pragma once

#include <memory>

namespace qv {

class AgentRunEventSubject;

// A receiver's attachment to an event stream. Releasing the handle, or calling cancel(),
// detaches the receiver; it is not called again, not even later in a send that is under
// way. Move-only, so exactly one owner decides when the attachment ends.
class [[nodiscard]] AgentRunEventSubscription {
public:
    AgentRunEventSubscription() = default;
    ~AgentRunEventSubscription() { cancel(); }
    AgentRunEventSubscription(AgentRunEventSubscription&& other) noexcept;
    AgentRunEventSubscription& operator=(AgentRunEventSubscription&& other) noexcept;
    AgentRunEventSubscription(const AgentRunEventSubscription&) = delete;
    AgentRunEventSubscription& operator=(const AgentRunEventSubscription&) = delete;

    void cancel();
    // Whether the receiver is still attached to a live stream.
    bool isActive() const;

private:
    friend class AgentRunEventSubject;
    struct Slot;
    struct Receivers;
    AgentRunEventSubscription(std::weak_ptr<Receivers> receivers, std::weak_ptr<Slot> slot)
        : m_receivers(std::move(receivers)), m_slot(std::move(slot)) {}

    std::weak_ptr<Receivers> m_receivers;
    std::weak_ptr<Slot> m_slot;
};

} // namespace qv
