#pragma once

#include "notifications/AgentInputRequest.h"
#include "notifications/AgentRunOutcome.h"

#include <optional>
#include <variant>

namespace qv {

// What happened to a run: it settled with an outcome, it waits for the user's input, or
// the input it waited for was given. Two kinds are equal when the case is the same and, for
// the first two, so is the payload; every `inputResolved` equals every other, since the run
// it belongs to is told by the event's run id. Lives in memory only, with no stored form.
class AgentRunEventKind {
public:
    enum class Case { settled, needsInput, inputResolved };

    static AgentRunEventKind settled(AgentRunOutcome outcome) { return AgentRunEventKind(outcome); }
    static AgentRunEventKind needsInput(AgentInputRequest request) { return AgentRunEventKind(request); }
    static AgentRunEventKind inputResolved() { return AgentRunEventKind(std::monostate{}); }

    Case which() const { return Case(m_payload.index()); }
    // The payload of `settled` and of `needsInput`; none for the other cases.
    std::optional<AgentRunOutcome> outcome() const;
    std::optional<AgentInputRequest> request() const;

    bool operator==(const AgentRunEventKind&) const = default;

private:
    // Alternatives in the order of Case.
    using Payload = std::variant<AgentRunOutcome, AgentInputRequest, std::monostate>;
    explicit AgentRunEventKind(Payload payload) : m_payload(std::move(payload)) {}

    Payload m_payload;
};

inline std::optional<AgentRunOutcome> AgentRunEventKind::outcome() const
{
    if (const auto* o = std::get_if<AgentRunOutcome>(&m_payload))
        return *o;
    return std::nullopt;
}

inline std::optional<AgentInputRequest> AgentRunEventKind::request() const
{
    if (const auto* r = std::get_if<AgentInputRequest>(&m_payload))
        return *r;
    return std::nullopt;
}

} // namespace qv
