// What the window shows, reduced to the visible targets and the one the user works in.
#include "notifications/NotificationShellAttention.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Attention = NotificationShellAttention;
using Section = Attention::AgentSection;

const QUuid kChatID = QUuid::createUuid();
const NotificationTarget kChat{AgentRunSource::agentChat, kChatID};
const NotificationTarget kTerminalA{AgentRunSource::codeTerminal, QUuid::createUuid()};
const NotificationTarget kTerminalB{AgentRunSource::codeTerminal, QUuid::createUuid()};
const NotificationTarget kThread{AgentRunSource::codeThread, QUuid::createUuid()};

TEST(NotificationShellAttention, ReducesTheWindowToVisibleAndAttendedTargets)
{
    struct Case {
        const char* name;
        Attention attention;
        QSet<NotificationTarget> visible;
        std::optional<NotificationTarget> attended;
    };
    const QList<NotificationTarget> panes{kTerminalA, kTerminalB, kThread};
    const Case cases[] = {
        {"overlay over an agent chat", {true, Attention::AgentFace{Section::chats, kChatID}, {}, std::nullopt}, {}, {}},
        {"overlay over the code panes", {true, std::nullopt, panes, kThread.id}, {}, {}},
        {"agent chats without a chat, panes behind",
         {false, Attention::AgentFace{Section::chats, std::nullopt}, panes, kThread.id}, {}, {}},
        {"agent memory with a chat remembered", {false, Attention::AgentFace{Section::memory, kChatID}, panes, std::nullopt},
         {}, {}},
        {"agent chat selected, a pane focused behind",
         {false, Attention::AgentFace{Section::chats, kChatID}, panes, kTerminalA.id}, {kChat}, kChat},
        {"two terminals and a focused thread", {false, std::nullopt, panes, kThread.id},
         {kTerminalA, kTerminalB, kThread}, kThread},
        {"a focused browser or shell", {false, std::nullopt, panes, QUuid::createUuid()},
         {kTerminalA, kTerminalB, kThread}, std::nullopt},
        {"nothing focused", {false, std::nullopt, panes, std::nullopt}, {kTerminalA, kTerminalB, kThread}, std::nullopt},
        {"a full-size pane is the only one listed", {false, std::nullopt, {kTerminalB}, kTerminalB.id}, {kTerminalB},
         kTerminalB},
        // The chat area shows no code tab, yet the workspace keeps its focused pane.
        {"chat area with a focused pane behind", {false, std::nullopt, {}, kTerminalA.id}, {}, std::nullopt},
        {"duplicates collapse", {false, std::nullopt, {kTerminalA, kTerminalA}, std::nullopt}, {kTerminalA}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.attention.visibleTargets(), c.visible);
        EXPECT_EQ(c.attention.attendedTarget(), c.attended);
    }
}

TEST(NotificationShellAttention, AFocusedIDMatchesTheFirstPaneWithIt)
{
    // A thread and a terminal never share an id in the app; if they did, list order decides.
    const NotificationTarget twin{AgentRunSource::codeThread, kTerminalA.id};
    const Attention attention{false, std::nullopt, {kTerminalA, twin}, kTerminalA.id};
    EXPECT_EQ(attention.attendedTarget(), kTerminalA);
}

TEST(NotificationShellAttention, ComparesFieldByField)
{
    const Attention base{false, Attention::AgentFace{Section::chats, kChatID}, {kTerminalA}, kTerminalA.id};
    Attention other = base;
    EXPECT_EQ(base, other);
    other.agentFace->threadID.reset();
    EXPECT_NE(base, other);
    other = base;
    other.codePanes = {kTerminalA, kTerminalB};
    EXPECT_NE(base, other);
    other = base;
    other.focusedPaneID.reset();
    EXPECT_NE(base, other);
}

} // namespace
} // namespace qv
