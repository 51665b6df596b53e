#pragma once

#include "notifications/AgentInputRequestKind.h"
#include "notifications/AgentRunOutcome.h"

#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <concepts>
#include <optional>
#include <variant>

namespace qv {

// What an agent tool's hook reported about a terminal pane's agent: the user submitted a
// prompt, the tool waits for the user, or a turn ended. Read from the JSON payload that
// Claude Code hands its hooks, or from the one Codex hands its notify program; both are
// outside input and anything unexpected reads as no event.
class AgentTerminalHookEvent {
public:
    struct Prompt {
        QString text; // trimmed, never empty
        bool operator==(const Prompt&) const = default;
    };
    struct NeedsInput {
        AgentInputRequestKind kind; // toolApproval or question
        bool operator==(const NeedsInput&) const = default;
    };
    struct Settled {
        AgentRunOutcome outcome; // completed or failed
        std::optional<QString> providerEventID; // the tool's own turn id, when it sends one
        bool operator==(const Settled&) const = default;
    };
    using Value = std::variant<Prompt, NeedsInput, Settled>;

    template <class T>
        requires std::constructible_from<Value, T>
    AgentTerminalHookEvent(T value) : m_value(std::move(value)) {}

    const Value& value() const { return m_value; }
    const Prompt* prompt() const { return std::get_if<Prompt>(&m_value); }
    const NeedsInput* needsInput() const { return std::get_if<NeedsInput>(&m_value); }
    const Settled* settled() const { return std::get_if<Settled>(&m_value); }

    // The event a hook payload reports, if any. Claude Code names it in "hook_event_name";
    // a payload without a known name may still be Codex's turn-complete notice.
    static std::optional<AgentTerminalHookEvent> parse(QByteArrayView body);
    // The tool's own conversation id: Claude Code's "session_id", else Codex's "thread-id",
    // whichever first is a UUID.
    static std::optional<QUuid> agentSessionID(QByteArrayView body);

    bool operator==(const AgentTerminalHookEvent&) const = default;

private:
    Value m_value;
};

} // namespace qv
