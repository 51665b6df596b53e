#pragma once

#include "notifications/AgentInputRequest.h"
#include "notifications/AgentRunOutcome.h"

#include <optional>
#include <variant>

namespace qv {

// What a notification record tells: a run settled with an outcome, or a run waits for the
// user's input.
class AppNotificationKind {
public:
    enum class Case { settled, needsInput };

    static AppNotificationKind settled(AgentRunOutcome outcome) { return AppNotificationKind(outcome); }
    static AppNotificationKind needsInput(AgentInputRequest request) { return AppNotificationKind(request); }

    Case which() const { return Case(m_payload.index()); }
    std::optional<AgentRunOutcome> outcome() const
    {
        if (const auto* o = std::get_if<AgentRunOutcome>(&m_payload))
            return *o;
        return std::nullopt;
    }
    std::optional<AgentInputRequest> request() const
    {
        if (const auto* r = std::get_if<AgentInputRequest>(&m_payload))
            return *r;
        return std::nullopt;
    }

    bool operator==(const AppNotificationKind&) const = default;

private:
    // Alternatives in the order of Case.
    using Payload = std::variant<AgentRunOutcome, AgentInputRequest>;
    explicit AppNotificationKind(Payload payload) : m_payload(std::move(payload)) {}

    Payload m_payload;
};

} // namespace qv
