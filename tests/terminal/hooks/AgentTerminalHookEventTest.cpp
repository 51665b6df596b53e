// Reading Claude Code's hook payloads and Codex's notify payloads.
#include "terminal/hooks/AgentTerminalHookEvent.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Event = AgentTerminalHookEvent;

TEST(AgentTerminalHookEvent, PayloadsBecomeEvents)
{
    struct Case {
        const char* body;
        std::optional<Event> expected;
    };
    const Case cases[] = {
        // Prompts: the first of three keys with text, trimmed.
        {R"({"hook_event_name":"UserPromptSubmit","prompt":"  fix the build \n"})", Event::Prompt{"fix the build"}},
        {R"({"hook_event_name":"UserPromptSubmit","prompt":" \n\t","user_prompt":"second"})", Event::Prompt{"second"}},
        {R"({"hook_event_name":"UserPromptSubmit","prompt":3,"userPrompt":"third"})", Event::Prompt{"third"}},
        {R"({"hook_event_name":"UserPromptSubmit","prompt":"/compact"})", Event::Prompt{"/compact"}},
        {R"({"hook_event_name":"UserPromptSubmit","prompt":"  "})", std::nullopt},
        // A known name that finds nothing does not fall through to Codex's form.
        {R"({"hook_event_name":"UserPromptSubmit","type":"agent-turn-complete"})", std::nullopt},
        {R"({"hook_event_name":"PermissionRequest","tool_name":"Bash"})", Event::NeedsInput{AgentInputRequestKind::toolApproval}},
        {R"({"hook_event_name":"Notification","notification_type":"elicitation_dialog"})", Event::NeedsInput{AgentInputRequestKind::question}},
        {R"({"hook_event_name":"Notification","notification_type":"elicitation_url_dialog"})", Event::NeedsInput{AgentInputRequestKind::question}},
        {R"({"hook_event_name":"Notification","notification_type":"idle_prompt"})", std::nullopt},
        {R"({"hook_event_name":"Notification"})", std::nullopt},
        // A stop with background work still running is no finished turn.
        {R"({"hook_event_name":"Stop"})", Event::Settled{AgentRunOutcome::completed, std::nullopt}},
        {R"({"hook_event_name":"Stop","background_tasks":[],"session_crons":"x"})", Event::Settled{AgentRunOutcome::completed, std::nullopt}},
        {R"({"hook_event_name":"Stop","background_tasks":[{"id":1}]})", std::nullopt},
        {R"({"hook_event_name":"Stop","session_crons":["*/5"]})", std::nullopt},
        {R"({"hook_event_name":"StopFailure","error":"rate limited"})", Event::Settled{AgentRunOutcome::failed, std::nullopt}},
        // Names match exactly.
        {R"({"hook_event_name":"stop"})", std::nullopt},
        {R"({"hook_event_name":"SessionStart","session_id":"x"})", std::nullopt},
        // Codex's notify payload.
        {R"({"type":"agent-turn-complete","turn-id":"12"})", Event::Settled{AgentRunOutcome::completed, QStringLiteral("12")}},
        {R"({"type":"agent-turn-complete","turn-id":12})", Event::Settled{AgentRunOutcome::completed, std::nullopt}},
        {R"({"hook_event_name":7,"type":"agent-turn-complete"})", Event::Settled{AgentRunOutcome::completed, std::nullopt}},
        {R"({"hook_event_name":"Other","type":"agent-turn-complete","turn-id":"t"})", Event::Settled{AgentRunOutcome::completed, QStringLiteral("t")}},
        {R"({"type":"agent-turn-started"})", std::nullopt},
        // Codex's own side conversation that titles a new task is no turn of the pane.
        {R"({"type":"agent-turn-complete","turn-id":"s","input-messages":["Generate a concise, single-line task title of at most 36 characters"]})", std::nullopt},
        {R"({"type":"agent-turn-complete","turn-id":"u","input-messages":["tidy the demo"]})", Event::Settled{AgentRunOutcome::completed, QStringLiteral("u")}},
        {R"({"type":"agent-turn-complete","turn-id":"u","input-messages":[]})", Event::Settled{AgentRunOutcome::completed, QStringLiteral("u")}},
        // Not an object, or not JSON.
        {R"(["Stop"])", std::nullopt},
        {R"("Stop")", std::nullopt},
        {R"({"hook_event_name":"Stop")", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Event::parse(c.body), c.expected) << c.body;
}

TEST(AgentTerminalHookEvent, SessionIdComesFromClaudeThenCodex)
{
    const QUuid claude = QUuid::fromString(u"0f8fad5b-d9cb-469f-a165-70867728950e");
    const QUuid codex = QUuid::fromString(u"7c9e6679-7425-40de-944b-e07fc1f90ae7");
    struct Case {
        const char* body;
        std::optional<QUuid> expected;
    };
    const Case cases[] = {
        {R"({"session_id":"0f8fad5b-d9cb-469f-a165-70867728950e","thread-id":"7c9e6679-7425-40de-944b-e07fc1f90ae7"})", claude},
        {R"({"session_id":"0F8FAD5B-D9CB-469F-A165-70867728950E"})", claude},
        {R"({"session_id":"not-a-uuid","thread-id":"7c9e6679-7425-40de-944b-e07fc1f90ae7"})", codex},
        {R"({"session_id":42,"thread-id":"7c9e6679-7425-40de-944b-e07fc1f90ae7"})", codex},
        {R"({"session_id":"{0f8fad5b-d9cb-469f-a165-70867728950e}"})", std::nullopt},
        {R"({"thread-id":"7c9e6679"})", std::nullopt},
        {R"({"thread-id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","input-messages":["Generate a concise, single-line task title"]})", std::nullopt},
        {R"({})", std::nullopt},
        {R"(["0f8fad5b-d9cb-469f-a165-70867728950e"])", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Event::agentSessionID(c.body), c.expected) << c.body;
}

} // namespace
} // namespace qv
