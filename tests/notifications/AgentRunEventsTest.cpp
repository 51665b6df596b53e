// The run-event value types: their stored JSON forms, read strictly, and their equality.
#include "notifications/AgentInputResolution.h"
#include "notifications/AgentRunEvent.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace qv {
namespace {

QJsonValue json(const char* text)
{
    // Wrapped so that bare strings parse too.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

template <class T>
std::optional<T> read(const char* text)
{
    auto decoded = JSONCodec<T>::decode(json(text));
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

TEST(AgentRunEventValues, TextValuedEnumerationsReadExactlyTheirValues)
{
    EXPECT_EQ(read<AgentRunOutcome>(R"("completed")"), AgentRunOutcome::completed);
    EXPECT_EQ(read<AgentRunOutcome>(R"("failed")"), AgentRunOutcome::failed);
    EXPECT_EQ(read<AgentRunOutcome>(R"("cancelled")"), AgentRunOutcome::cancelled);
    EXPECT_EQ(read<AgentRunSource>(R"("agentChat")"), AgentRunSource::agentChat);
    EXPECT_EQ(read<AgentRunSource>(R"("codeThread")"), AgentRunSource::codeThread);
    EXPECT_EQ(read<AgentRunSource>(R"("codeTerminal")"), AgentRunSource::codeTerminal);
    EXPECT_EQ(read<AgentInputRequestKind>(R"("toolApproval")"), AgentInputRequestKind::toolApproval);
    EXPECT_EQ(read<AgentInputRequestKind>(R"("question")"), AgentInputRequestKind::question);
    EXPECT_EQ(read<AgentInputRequestKind>(R"("unknown")"), AgentInputRequestKind::unknown);
    EXPECT_EQ(read<AgentInputResolution>(R"("answered")"), AgentInputResolution::answered);
    EXPECT_EQ(read<AgentInputResolution>(R"("attended")"), AgentInputResolution::attended);
    EXPECT_EQ(read<AgentInputResolution>(R"("runSettled")"), AgentInputResolution::runSettled);
    EXPECT_EQ(read<AgentInputResolution>(R"("abandoned")"), AgentInputResolution::abandoned);

    // Another case, another letter case, padding, a number, null: none is coerced.
    for (const char* bad : {R"("canceled")", R"("Completed")", R"(" completed")", R"("")", "0", "null", "true", R"(["completed"])"}) {
        EXPECT_FALSE(read<AgentRunOutcome>(bad)) << bad;
        EXPECT_FALSE(read<AgentInputResolution>(bad)) << bad;
    }
    EXPECT_FALSE(read<AgentRunSource>(R"("terminal")"));
    EXPECT_FALSE(read<AgentInputRequestKind>(R"("approval")"));

    const auto failure = JSONCodec<AgentRunOutcome>::decode(json(R"("done")"));
    ASSERT_FALSE(failure);
    EXPECT_TRUE(failure.error().reason.contains(QStringLiteral("\"done\"")));
}

TEST(AgentRunEventValues, EnumerationsWriteTheirTextAndHashIt)
{
    EXPECT_EQ(JSONCodec<AgentRunSource>::encode(AgentRunSource::codeTerminal), QJsonValue(QStringLiteral("codeTerminal")));
    EXPECT_EQ(JSONCodec<AgentInputResolution>::encode(AgentInputResolution::runSettled), QJsonValue(QStringLiteral("runSettled")));
    EXPECT_EQ(qHash(AgentRunOutcome::failed, 7), qHash(QStringLiteral("failed"), 7));
    EXPECT_EQ(qHash(AgentInputRequestKind::question, 3), qHash(QStringLiteral("question"), 3));
}

TEST(AgentRunEventValues, TargetsReadAndWriteTheirObject)
{
    const QUuid id = QUuid::fromString(u"6A2F41A3-C54C-4D8F-A8B4-0E6A1B2C3D4E");
    struct Case {
        const char* json;
        std::optional<NotificationTarget> expected;
    };
    const Case cases[] = {
        {R"({"source":"codeTerminal","id":"6A2F41A3-C54C-4D8F-A8B4-0E6A1B2C3D4E"})", NotificationTarget{AgentRunSource::codeTerminal, id}},
        {R"({"source":"agentChat","id":"6a2f41a3-c54c-4d8f-a8b4-0e6a1b2c3d4e"})", NotificationTarget{AgentRunSource::agentChat, id}},
        {R"({"source":"codeThread","id":"6A2F41A3-C54C-4D8F-A8B4-0E6A1B2C3D4E","extra":1})", NotificationTarget{AgentRunSource::codeThread, id}},
        {R"({"source":"codeTerminal"})", std::nullopt},
        {R"({"id":"6A2F41A3-C54C-4D8F-A8B4-0E6A1B2C3D4E"})", std::nullopt},
        {R"({"source":"codeTerminal","id":null})", std::nullopt},
        {R"({"source":"pane","id":"6A2F41A3-C54C-4D8F-A8B4-0E6A1B2C3D4E"})", std::nullopt},
        {R"({"source":"codeTerminal","id":"{6A2F41A3-C54C-4D8F-A8B4-0E6A1B2C3D4E}"})", std::nullopt},
        {R"({"source":"codeTerminal","id":"not a uuid"})", std::nullopt},
        {R"({"source":2,"id":"6A2F41A3-C54C-4D8F-A8B4-0E6A1B2C3D4E"})", std::nullopt},
        {R"("codeTerminal")", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read<NotificationTarget>(c.json), c.expected) << c.json;

    const NotificationTarget target{AgentRunSource::codeTerminal, id};
    const QJsonObject written = target.toJSON().toObject();
    EXPECT_EQ(written.value(u"source").toString(), QStringLiteral("codeTerminal"));
    EXPECT_EQ(written.value(u"id").toString(), QStringLiteral("6A2F41A3-C54C-4D8F-A8B4-0E6A1B2C3D4E"));
    EXPECT_EQ(written.size(), 2);
    EXPECT_EQ(NotificationTarget::fromJSON(written).value(), target);
}

TEST(AgentRunEventValues, InputRequestsReadAndWriteTheirKind)
{
    EXPECT_EQ(read<AgentInputRequest>(R"({"kind":"toolApproval"})"), AgentInputRequest{AgentInputRequestKind::toolApproval});
    EXPECT_FALSE(read<AgentInputRequest>(R"({})"));
    EXPECT_FALSE(read<AgentInputRequest>(R"({"kind":"approval"})"));
    EXPECT_FALSE(read<AgentInputRequest>(R"({"kind":null})"));
    EXPECT_EQ(AgentInputRequest{AgentInputRequestKind::question}.toJSON().toObject(),
              QJsonObject({{QStringLiteral("kind"), QStringLiteral("question")}}));
}

TEST(AgentRunEventValues, TargetsAreKeyedBySourceAndId)
{
    const QUuid id = QUuid::createUuid();
    const NotificationTarget terminal{AgentRunSource::codeTerminal, id};
    const NotificationTarget thread{AgentRunSource::codeThread, id};
    EXPECT_NE(terminal, thread);
    EXPECT_EQ(terminal, (NotificationTarget{AgentRunSource::codeTerminal, id}));
    EXPECT_EQ(qHash(terminal, 1), qHash(NotificationTarget{AgentRunSource::codeTerminal, id}, 1));

    const QSet<NotificationTarget> visible{terminal, thread, NotificationTarget{AgentRunSource::codeTerminal, id}};
    EXPECT_EQ(visible.size(), 2);
    EXPECT_FALSE(visible.contains(NotificationTarget{AgentRunSource::agentChat, id}));
}

TEST(AgentRunEventValues, EventKindsCompareByCaseAndPayload)
{
    using K = AgentRunEventKind;
    EXPECT_EQ(K::inputResolved(), K::inputResolved());
    EXPECT_EQ(K::settled(AgentRunOutcome::failed), K::settled(AgentRunOutcome::failed));
    EXPECT_NE(K::settled(AgentRunOutcome::failed), K::settled(AgentRunOutcome::completed));
    EXPECT_EQ(K::needsInput({AgentInputRequestKind::question}), K::needsInput({AgentInputRequestKind::question}));
    EXPECT_NE(K::needsInput({AgentInputRequestKind::question}), K::needsInput({AgentInputRequestKind::toolApproval}));
    EXPECT_NE(K::settled(AgentRunOutcome::completed), K::inputResolved());
    EXPECT_NE(K::needsInput({AgentInputRequestKind::unknown}), K::inputResolved());

    EXPECT_EQ(K::settled(AgentRunOutcome::cancelled).which(), K::Case::settled);
    EXPECT_EQ(K::settled(AgentRunOutcome::cancelled).outcome(), AgentRunOutcome::cancelled);
    EXPECT_FALSE(K::settled(AgentRunOutcome::cancelled).request());
    EXPECT_EQ(K::needsInput({AgentInputRequestKind::question}).which(), K::Case::needsInput);
    EXPECT_EQ(K::needsInput({AgentInputRequestKind::question}).request(), AgentInputRequest{AgentInputRequestKind::question});
    EXPECT_EQ(K::inputResolved().which(), K::Case::inputResolved);
    EXPECT_FALSE(K::inputResolved().outcome());
}

TEST(AgentRunEventValues, EventsAreEqualOnlyWhenEveryFieldIs)
{
    const AgentRunEvent base{QUuid::createUuid(),
                             {AgentRunSource::codeTerminal, QUuid::createUuid()},
                             std::nullopt,
                             std::nullopt,
                             QStringLiteral("Claude Code"),
                             QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                             AgentRunEventKind::settled(AgentRunOutcome::completed)};
    EXPECT_EQ(base, base);

    const std::function<void(AgentRunEvent&)> changes[] = {
        [](AgentRunEvent& e) { e.runID = QUuid::createUuid(); },
        [](AgentRunEvent& e) { e.target.source = AgentRunSource::codeThread; },
        [](AgentRunEvent& e) { e.target.id = QUuid::createUuid(); },
        [](AgentRunEvent& e) { e.profileID = QUuid::createUuid(); },
        [](AgentRunEvent& e) { e.routineID = QUuid::createUuid(); },
        [](AgentRunEvent& e) { e.agentName = QStringLiteral("Codex"); },
        [](AgentRunEvent& e) { e.occurredAt = e.occurredAt.addMSecs(1); },
        [](AgentRunEvent& e) { e.kind = AgentRunEventKind::settled(AgentRunOutcome::failed); },
    };
    for (qsizetype i = 0; i < qsizetype(std::size(changes)); ++i) {
        AgentRunEvent changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }

    // Present optionals compare by value, and the same instant in another zone is the same time.
    AgentRunEvent a = base, b = base;
    a.profileID = b.profileID = QUuid::fromString(u"11111111-2222-3333-4444-555555555555");
    b.occurredAt = base.occurredAt.toOffsetFromUtc(3600);
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace qv
