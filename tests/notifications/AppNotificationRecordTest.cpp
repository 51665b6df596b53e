// Notification records in "notifications.json": what each stored form reads as, what a
// record writes, and that any record survives a round trip to the second.
#include "notifications/AppNotificationDisplay.h"
#include "notifications/AppNotificationRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace qv {
namespace {

const char* kID = "11111111-1111-1111-1111-111111111111";
const char* kRun = "22222222-2222-2222-2222-222222222222";
const char* kChat = "33333333-3333-3333-3333-333333333333";

// A stored settled record, with `patch` (an object's inner text) replacing or adding keys and
// `drop` removing them.
QJsonObject stored(const char* patch = "", QStringList drop = {})
{
    QJsonObject o = QJsonDocument::fromJson(QStringLiteral(R"({"id": "%1", "runID": "%2",
        "target": {"source": "codeTerminal", "id": "%3"}, "kind": "settled", "outcome": "completed",
        "createdAt": "2024-05-01T09:30:00Z", "isRead": false})")
                                                .arg(kID, kRun, kChat)
                                                .toUtf8())
                        .object();
    const QJsonObject extra = QJsonDocument::fromJson(QByteArray("{") + patch + "}").object();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    for (const QString& key : drop)
        o.remove(key);
    return o;
}

std::optional<AppNotificationRecord> read(const QJsonObject& o)
{
    auto decoded = AppNotificationRecord::fromJSON(o);
    return decoded ? std::optional(*decoded) : std::nullopt;
}

TEST(AppNotificationRecordCodec, StoredFormsReadAsTheirKindTargetAndResolution)
{
    const NotificationTarget terminal{AgentRunSource::codeTerminal, QUuid(kChat)};
    const NotificationTarget chat{AgentRunSource::agentChat, QUuid(kChat)};
    struct Case {
        const char* name;
        const char* patch;
        QStringList drop;
        AppNotificationKind kind;
        NotificationTarget target;
        std::optional<AgentInputResolution> resolution;
    };
    // The patches are read through plain pointers: this one must outlive the table.
    const QByteArray legacyThread = QStringLiteral(R"("threadID": "%1")").arg(kChat).toLatin1();
    const Case cases[] = {
        {"settled", "", {}, AppNotificationKind::settled(AgentRunOutcome::completed), terminal, {}},
        {"no kind is settled", R"("outcome": "cancelled")", {"kind"}, AppNotificationKind::settled(AgentRunOutcome::cancelled), terminal, {}},
        {"unknown kind is settled", R"("kind": "finished", "outcome": "failed")", {}, AppNotificationKind::settled(AgentRunOutcome::failed), terminal, {}},
        {"question", R"("kind": "needsInput", "requestKind": "question", "outcome": "failed")", {},
         AppNotificationKind::needsInput({AgentInputRequestKind::question}), terminal, {}},
        {"approval", R"("kind": "needsInput", "requestKind": "toolApproval", "outcome": "completed")", {},
         AppNotificationKind::needsInput({AgentInputRequestKind::toolApproval}), terminal, {}},
        {"no request kind", R"("kind": "needsInput")", {}, AppNotificationKind::needsInput({AgentInputRequestKind::unknown}), terminal, {}},
        {"older request kind", R"("kind": "needsInput", "requestKind": "approval")", {},
         AppNotificationKind::needsInput({AgentInputRequestKind::unknown}), terminal, {}},
        {"legacy thread", legacyThread.constData(), {"target"},
         AppNotificationKind::settled(AgentRunOutcome::completed), chat, {}},
        {"target wins over thread", R"("threadID": "44444444-4444-4444-4444-444444444444")", {},
         AppNotificationKind::settled(AgentRunOutcome::completed), terminal, {}},
        {"resolution", R"("kind": "needsInput", "resolution": "attended")", {},
         AppNotificationKind::needsInput({AgentInputRequestKind::unknown}), terminal, AgentInputResolution::attended},
        {"unknown resolution", R"("kind": "needsInput", "resolution": "dismissed")", {},
         AppNotificationKind::needsInput({AgentInputRequestKind::unknown}), terminal, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = read(stored(c.patch, c.drop));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->kind, c.kind);
        EXPECT_EQ(record->target, c.target);
        EXPECT_EQ(record->resolution, c.resolution);
        EXPECT_EQ(record->createdAt, QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    }
}

TEST(AppNotificationRecordCodec, RecordsMissingWhatEveryVersionWroteAreUnreadable)
{
    struct Case {
        const char* name;
        const char* patch;
        QStringList drop;
    };
    const Case cases[] = {
        {"no id", "", {"id"}},
        {"malformed run", R"("runID": "run-1")", {}},
        {"no run", "", {"runID"}},
        {"no target nor thread", "", {"target"}},
        {"malformed legacy thread", R"("threadID": "nope")", {"target"}},
        {"no outcome, needing input", R"("kind": "needsInput", "requestKind": "question")", {"outcome"}},
        {"unknown outcome", R"("outcome": "done")", {}},
        {"no date", "", {"createdAt"}},
        {"fractional date", R"("createdAt": "2024-05-01T09:30:00.5Z")", {}},
        {"no read flag", "", {"isRead"}},
        {"read flag as text", R"("isRead": "true")", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read(stored(c.patch, c.drop)).has_value());
    }
}

TEST(AppNotificationRecordCodec, WritesOnlyTheKeysARecordHas)
{
    AppNotificationRecord bare = *read(stored());
    const QJsonObject plain = bare.toJSON().toObject();
    for (const char* key : {"profileID", "routineID", "resolution", "requestKind", "threadID"})
        EXPECT_FALSE(plain.contains(QLatin1StringView(key))) << key;
    EXPECT_EQ(plain.value("kind"), "settled");
    EXPECT_EQ(plain.value("outcome"), "completed");

    AppNotificationRecord asking = bare;
    asking.kind = AppNotificationKind::needsInput({AgentInputRequestKind::question});
    const QJsonObject question = asking.toJSON().toObject();
    EXPECT_EQ(question.value("kind"), "needsInput");
    EXPECT_EQ(question.value("requestKind"), "question");
    EXPECT_EQ(question.value("outcome"), "failed");
    EXPECT_EQ(read(question), asking);

    // A legacy record comes back with a target and without its old key.
    const auto legacy = read(stored(QStringLiteral(R"("threadID": "%1")").arg(kChat).toLatin1().constData(), {"target"}));
    const QJsonObject rewritten = legacy->toJSON().toObject();
    EXPECT_FALSE(rewritten.contains("threadID"));
    EXPECT_EQ(rewritten.value("target").toObject().value("source"), "agentChat");
}

AppNotificationRecord randomRecord(QRandomGenerator& rng)
{
    const auto uuid = [&] {
        return QUuid(rng.generate(), ushort(rng.bounded(65536)), ushort(rng.bounded(65536)), uchar(rng.bounded(256)), uchar(rng.bounded(256)), uchar(rng.bounded(256)), uchar(rng.bounded(256)), uchar(rng.bounded(256)), uchar(rng.bounded(256)), uchar(rng.bounded(256)), uchar(rng.bounded(256)));
    };
    const auto maybe = [&]() -> std::optional<QUuid> { return rng.bounded(2) ? std::optional(uuid()) : std::nullopt; };
    AppNotificationRecord r;
    r.id = uuid();
    r.runID = uuid();
    r.target = {AgentRunSource(rng.bounded(3)), uuid()};
    r.profileID = maybe();
    r.routineID = maybe();
    r.kind = rng.bounded(2) ? AppNotificationKind::settled(AgentRunOutcome(rng.bounded(3)))
                            : AppNotificationKind::needsInput({AgentInputRequestKind(rng.bounded(3))});
    r.createdAt = QDateTime::fromMSecsSinceEpoch(qint64(rng.bounded(4'000'000'000.0) * 1000), Qt::UTC);
    r.isRead = rng.bounded(2);
    if (int res = rng.bounded(5); res < 4)
        r.resolution = AgentInputResolution(res);
    return r;
}

TEST(AppNotificationRecordCodec, RandomArchivesRoundTripToTheSecond)
{
    QRandomGenerator rng(92);
    for (int round = 0; round < 50; ++round) {
        AppNotificationArchive archive;
        archive.schemaVersion = rng.bounded(5);
        for (int i = rng.bounded(6); i > 0; --i)
            archive.records.append(randomRecord(rng));
        const QByteArray text = QJsonDocument(archive.toJSON().toObject()).toJson();
        auto decoded = AppNotificationArchive::fromJSON(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(decoded.has_value()) << text.constData();

        AppNotificationArchive expected = archive;
        for (AppNotificationRecord& r : expected.records) {
            const QDateTime whole = QDateTime::fromSecsSinceEpoch(r.createdAt.toSecsSinceEpoch(), Qt::UTC);
            r.createdAt = whole;
        }
        EXPECT_EQ(*decoded, expected);
    }
}

TEST(AppNotificationArchiveCodec, BothKeysAreRequiredAndOneBadRecordFailsTheWhole)
{
    const auto decode = [](const QJsonObject& o) { return AppNotificationArchive::fromJSON(o).has_value(); };
    QJsonArray records{stored()};
    EXPECT_TRUE(decode({{"schemaVersion", 4}, {"records", records}}));
    EXPECT_TRUE(decode({{"schemaVersion", 0}, {"records", QJsonArray()}}));
    EXPECT_FALSE(decode({{"records", records}}));
    EXPECT_FALSE(decode({{"schemaVersion", 3}}));
    EXPECT_FALSE(decode({{"schemaVersion", 3.5}, {"records", records}}));
    records.append(stored("", {"isRead"}));
    EXPECT_FALSE(decode({{"schemaVersion", 3}, {"records", records}}));
}

TEST(AppNotificationDisplayTest, DescribesEachSourceWhetherItsTargetLivesOrNot)
{
    const QUuid profile = QUuid::createUuid();
    AppNotificationRecord r = *read(stored());
    const auto live = [](std::optional<QString> name, std::optional<QString> chat, std::optional<NotificationPaneFacts> pane) {
        AppNotificationDisplaySources s;
        s.profileName = [name](const QUuid&) { return name; };
        s.chatTitle = [chat](const QUuid&) { return chat; };
        s.threadPane = [pane](const QUuid&) { return pane; };
        s.terminalPane = [pane](const QUuid&) { return pane; };
        return s;
    };
    const NotificationPaneFacts pane{"Claude", "Fix the build"};
    const NotificationPaneFacts placeholder{"Codex", "New chat"};
    struct Case {
        const char* name;
        AgentRunSource source;
        bool withProfile;
        AppNotificationDisplaySources sources;
        AppNotificationDisplay expected;
    };
    const Case cases[] = {
        {"chat", AgentRunSource::agentChat, true, live("Ada", "Plans", {}), {"Ada", "Plans", true, "Chat removed"}},
        {"chat gone", AgentRunSource::agentChat, true, live("Ada", {}, {}), {"Ada", {}, false, "Chat removed"}},
        {"profile gone", AgentRunSource::agentChat, true, live({}, "Plans", {}), {"Agent removed", "Plans", false, "Agent removed"}},
        {"no profile", AgentRunSource::agentChat, false, live("Ada", "Plans", {}), {"Agent removed", "Plans", false, "Agent removed"}},
        {"thread", AgentRunSource::codeThread, false, live({}, {}, pane), {"Claude", "Fix the build", true, "Code thread closed"}},
        {"thread placeholder", AgentRunSource::codeThread, false, live({}, {}, placeholder), {"Codex", {}, true, "Code thread closed"}},
        {"thread closed", AgentRunSource::codeThread, false, live({}, {}, {}), {"Code thread", {}, false, "Code thread closed"}},
        {"terminal", AgentRunSource::codeTerminal, false, live({}, {}, placeholder), {"Codex", "New chat", true, "Terminal pane closed"}},
        {"terminal closed", AgentRunSource::codeTerminal, false, live({}, {}, {}), {"Coding agent", {}, false, "Terminal pane closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.target.source = c.source;
        r.profileID = c.withProfile ? std::optional(profile) : std::nullopt;
        EXPECT_EQ(AppNotificationDisplay::of(r, c.sources), c.expected);
    }
}

} // namespace
} // namespace qv
