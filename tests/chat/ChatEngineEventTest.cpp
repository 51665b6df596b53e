// The vocabulary between a running turn and its owner: approval decisions and risks by raw
// value, the engine's refusal texts, event equality and batch delivery.
#include "chat/ChatEngineError.h"
#include "chat/ChatEngineEvent.h"

#include "ChatEventPrinters.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;

TEST(ToolApproval, DecisionsAndRisksByExactRawValue)
{
    const struct {
        const char* raw;
        std::optional<ToolApprovalDecision> decision;
    } decisions[] = {
        {"allowOnce", ToolApprovalDecision::allowOnce},
        {"allowForSession", ToolApprovalDecision::allowForSession},
        {"deny", ToolApprovalDecision::deny},
        {"denyAndStop", ToolApprovalDecision::denyAndStop},
        {"", std::nullopt},
        {"DenyAndStop", std::nullopt},
        {"allowonce", std::nullopt},
        {" deny", std::nullopt},
    };
    for (const auto& d : decisions) {
        EXPECT_EQ(toolApprovalDecisionFromRawValue(QString::fromUtf8(d.raw)), d.decision) << d.raw;
        if (d.decision)
            EXPECT_EQ(rawValue(*d.decision), QString::fromUtf8(d.raw));
    }
    for (const char* raw : {"creditUse", "externalWrite", "unknown", "command", "fileChange"}) {
        const auto risk = toolApprovalRiskFromRawValue(QString::fromUtf8(raw));
        ASSERT_TRUE(risk) << raw;
        EXPECT_EQ(rawValue(*risk), QString::fromUtf8(raw));
        EXPECT_EQ(qHash(*risk), qHash(QString::fromUtf8(raw)));
    }
    EXPECT_EQ(toolApprovalRiskFromRawValue(QStringLiteral("Command")), std::nullopt);
}

TEST(ToolApproval, EveryFieldCountsForEquality)
{
    PendingToolApproval base{QStringLiteral("a1"), QStringLiteral("mcp__quorvantel_plugins__gmail__send"), QStringLiteral("Send email"),
                             QStringLiteral("to: ann@example.com"), ToolApprovalRisk::externalWrite,
                             QStringLiteral("Sends one email."), QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                             QStringLiteral("{\"to\":\"ann@example.com\",\"body\":\"...\"}")};
    const std::function<void(PendingToolApproval&)> changes[] = {
        [](auto& a) { a.id += QLatin1Char('x'); },
        [](auto& a) { a.toolName.clear(); },
        [](auto& a) { a.title += QLatin1Char('!'); },
        [](auto& a) { a.detail.reset(); },
        [](auto& a) { a.risk = ToolApprovalRisk::creditUse; },
        [](auto& a) { a.impact.clear(); },
        [](auto& a) { a.openedAt = a.openedAt.addSecs(1); },
        [](auto& a) { a.arguments.reset(); },
    };
    for (const auto& change : changes) {
        PendingToolApproval changed = base;
        change(changed);
        EXPECT_NE(changed, base);
        EXPECT_NE(ChatEngineEvent(ApprovalOpened{changed}), ChatEngineEvent(ApprovalOpened{base}));
    }
}

TEST(ChatEngineError, TextsNameTheAgentFirst)
{
    EXPECT_EQ(ChatEngineError::unsupported(CodingAgent::gemini).localizedDescription(),
              QStringLiteral("Gemini CLI can't run in a chat yet — launch it in a terminal instead."));
    EXPECT_EQ(ChatEngineError::notInstalled(CodingAgent::codex).localizedDescription(),
              QStringLiteral("Codex isn't on this computer's PATH."));
    for (CodingAgent agent : CodingAgent::allCases()) {
        EXPECT_TRUE(ChatEngineError::unsupported(agent).localizedDescription().startsWith(agent.displayName() + QLatin1Char(' ')));
        EXPECT_TRUE(ChatEngineError::notInstalled(agent).localizedDescription().startsWith(agent.displayName() + QLatin1Char(' ')));
    }
    EXPECT_EQ(ChatEngineError::spawn(QStringLiteral("Couldn't start claude: No such file")).localizedDescription(),
              QStringLiteral("Couldn't start claude: No such file"));
    EXPECT_EQ(ChatEngineError::alreadyRunning().localizedDescription(), QStringLiteral("A turn is already running."));
    EXPECT_EQ(ChatEngineError::missingPluginGateway().localizedDescription(),
              QStringLiteral("Quorvantel refused to start plugin tools without a private gateway lease. Try the turn again."));
}

TEST(ChatEngineEvent, CasesInOrderAndEqualOnlyWithTheSameCaseAndPayload)
{
    const ChatEngineEvent cases[] = {
        Cursor{"s"}, Upsert{}, Delta{"i", "t"}, Usage{{1, 2, 0.5}}, UsageTotal{{1, 2, 0.5}}, ApprovalOpened{},
        ApprovalResolved{"s"}, Learned{{AgentMindChange::Kind::skillUsed, QStringLiteral("deploy"), QStringLiteral("SKILL.md")}},
        Error{"s"}, Finished{true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].index(), i);
        for (size_t j = 0; j < std::size(cases); ++j)
            EXPECT_EQ(cases[i] == cases[j], i == j) << i << " vs " << j;
    }
    // Same payload type, different case.
    EXPECT_NE(ChatEngineEvent(Usage{{1, 2, 0.5}}), ChatEngineEvent(UsageTotal{{1, 2, 0.5}}));
    EXPECT_NE(ChatEngineEvent(Finished{true}), ChatEngineEvent(Finished{false}));
    EXPECT_NE(ChatEngineEvent(Learned{{AgentMindChange::Kind::scheduled, QStringLiteral("x"), std::nullopt}}),
              ChatEngineEvent(Learned{{AgentMindChange::Kind::scheduled, QStringLiteral("x"), QString()}}));
}

TEST(ChatEngineEvent, DeliveryCallsTheHandlerOncePerEventInOrder)
{
    const ChatEngineEventBatch batch{Delta{"a", "1"}, Error{"two"}, Finished{false}};
    ChatEngineEventBatch seen;
    deliverChatEngineEvents(batch, [&](const ChatEngineEvent& e) { seen.append(e); });
    EXPECT_EQ(seen, batch);
    int calls = 0;
    deliverChatEngineEvents({}, [&](const ChatEngineEvent&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(AgentMindChange, KindsByRawValue)
{
    const char* raws[] = {"remembered", "updated", "forgot", "skillUsed", "scheduled", "messaged"};
    for (size_t i = 0; i < std::size(raws); ++i) {
        const auto kind = AgentMindChange::Kind(i);
        EXPECT_EQ(rawValue(kind), QString::fromUtf8(raws[i]));
        EXPECT_EQ(agentMindChangeKindFromRawValue(QString::fromUtf8(raws[i])), kind);
    }
    EXPECT_EQ(agentMindChangeKindFromRawValue(QStringLiteral("Remembered")), std::nullopt);
}
