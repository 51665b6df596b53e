// The attention rules: whether the user already attends to or sees an event's target, and
// which target the user has just turned to.
#include "notifications/NotificationAttentionContext.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

const QUuid kPane = QUuid::createUuid();
const NotificationTarget kTerminal{AgentRunSource::codeTerminal, kPane};
const NotificationTarget kSameIDThread{AgentRunSource::codeThread, kPane};
const NotificationTarget kChat{AgentRunSource::agentChat, QUuid::createUuid()};

AgentRunEvent eventFor(const NotificationTarget& target)
{
    AgentRunEvent e;
    e.target = target;
    return e;
}

TEST(NotificationAttentionRules, AttendsAndShows)
{
    struct Case {
        const char* name;
        NotificationAttentionContext context;
        NotificationTarget target;
        bool attends;
        bool shows;
    };
    const Case cases[] = {
        {"initial", NotificationAttentionContext::initial(), kTerminal, false, false},
        {"focused but inactive", {false, {kTerminal}, kTerminal}, kTerminal, false, false},
        {"focused", {true, {kTerminal}, kTerminal}, kTerminal, true, true},
        {"visible, not focused", {true, {kTerminal, kChat}, kChat}, kTerminal, false, true},
        {"focused, not listed", {true, {}, kTerminal}, kTerminal, true, true},
        {"same id, other source", {true, {}, kTerminal}, kSameIDThread, false, false},
        {"same id, other source, listed", {true, {kSameIDThread}, kTerminal}, kSameIDThread, false, true},
        {"nothing focused", {true, {kChat}, std::nullopt}, kTerminal, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.context.attends(eventFor(c.target)), c.attends);
        EXPECT_EQ(c.context.shows(eventFor(c.target)), c.shows);
    }
}

TEST(NotificationAttentionRules, NewlyAttendedTargetFollowsOnlyTheFocus)
{
    struct Case {
        const char* name;
        NotificationAttentionContext previous;
        NotificationAttentionContext current;
        std::optional<NotificationTarget> expected;
    };
    const Case cases[] = {
        {"from none", NotificationAttentionContext::initial(), {true, {}, kTerminal}, kTerminal},
        {"moved", {true, {}, kChat}, {true, {}, kTerminal}, kTerminal},
        {"moved to same id, other source", {true, {}, kTerminal}, {true, {}, kSameIDThread}, kSameIDThread},
        {"unchanged, app became active", {false, {}, kTerminal}, {true, {kChat}, kTerminal}, std::nullopt},
        {"focus left", {true, {}, kTerminal}, {true, {kTerminal}, std::nullopt}, std::nullopt},
        {"moved while inactive", {true, {}, kChat}, {false, {}, kTerminal}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.current.newlyAttendedTarget(c.previous), c.expected);
    }
}

} // namespace
} // namespace qv
