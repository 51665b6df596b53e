#include "agents/profiles/AgentProfile.h"
#include "app/workspaces/Workspace.h"
#include "automation/Routine.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

namespace {

const QByteArray kRequired = R"("id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "agentID": "0A1B2C3D-0000-4000-8000-000000000001",
  "name": "Digest", "prompt": "Sum up the day.")";

std::optional<Routine> decode(const QByteArray& body)
{
    const auto routine = Routine::fromJSON(QJsonDocument::fromJson("{" + body + "}").object());
    return routine ? std::optional(routine.value()) : std::nullopt;
}

std::optional<Routine> decodeWith(const QByteArray& cadence, const QByteArray& extra = {})
{
    return decode(kRequired + R"(, "cadence": )" + cadence + extra);
}

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

TEST(RoutineCodecTest, AbsentKeysTakeTheirDefaults)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto bare = decodeWith(R"({"kind": "interval", "seconds": 3600})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->enabled);
    EXPECT_EQ(bare->author, RoutineAuthor::builder);
    EXPECT_GE(bare->createdAt, before);
    EXPECT_LE(bare->createdAt, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(bare->nextRunAt, bare->createdAt) << "due at the moment it was read";
    EXPECT_EQ(bare->cadence, RoutineCadence::interval(3600));

    const auto created = decodeWith(R"({"kind": "interval", "seconds": 3600})", R"(, "createdAt": "2026-03-01T08:00:00Z")");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->nextRunAt, utc("2026-03-01T08:00:00Z"));

    const auto nulls = decodeWith(R"({"kind": "clock", "hour": 9, "minute": 0, "weekdays": null})",
                                  R"(, "enabled": null, "author": null, "lastError": null)");
    ASSERT_TRUE(nulls);
    EXPECT_TRUE(nulls->enabled);
    EXPECT_EQ(nulls->cadence, RoutineCadence::clock(9, 0));
}

TEST(RoutineCodecTest, AnEmptyWeekdaySetDiffersFromNoneButRunsEveryDay)
{
    const auto none = decodeWith(R"({"kind": "clock", "hour": 9, "minute": 0})");
    const auto empty = decodeWith(R"({"kind": "clock", "hour": 9, "minute": 0, "weekdays": []})");
    const auto repeated = decodeWith(R"({"kind": "clock", "hour": 9, "minute": 0, "weekdays": [2, 2, 9]})");
    ASSERT_TRUE(none && empty && repeated);
    EXPECT_EQ(none->cadence.clockValue().weekdays, std::nullopt);
    EXPECT_EQ(empty->cadence.clockValue().weekdays, RoutineWeekdays{});
    EXPECT_NE(none->cadence, empty->cadence);
    EXPECT_EQ(repeated->cadence.clockValue().weekdays, (RoutineWeekdays{2, 9})) << "a set, kept out of range";
    EXPECT_EQ(empty->cadence.summary(), none->cadence.summary());
    const QDateTime reference = utc("2026-12-16T12:00:00Z");
    EXPECT_EQ(empty->cadence.nextRun(reference, QTimeZone("Europe/Berlin")),
              none->cadence.nextRun(reference, QTimeZone("Europe/Berlin")));
}

TEST(RoutineCodecTest, AnyBadFieldMakesTheRecordUnreadable)
{
    const QByteArray interval = R"({"kind": "interval", "seconds": 900})";
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"author outside its values", kRequired + ", \"cadence\": " + interval + R"(, "author": "robot")"},
        {"kind outside its values", kRequired + R"(, "cadence": {"kind": "weekly", "seconds": 900})"},
        {"fractional hour", kRequired + R"(, "cadence": {"kind": "clock", "hour": 9.5, "minute": 0})"},
        {"minute as text", kRequired + R"(, "cadence": {"kind": "clock", "hour": 9, "minute": "0"})"},
        {"clock without hour", kRequired + R"(, "cadence": {"kind": "clock", "minute": 0})"},
        {"weekdays of text", kRequired + R"(, "cadence": {"kind": "clock", "hour": 9, "minute": 0, "weekdays": ["mon"]})"},
        {"seconds as text", kRequired + R"(, "cadence": {"kind": "interval", "seconds": "900"})"},
        {"interval without seconds", kRequired + R"(, "cadence": {"kind": "interval"})"},
        {"cadence missing", kRequired},
        {"enabled as text", kRequired + ", \"cadence\": " + interval + R"(, "enabled": "yes")"},
        {"name as number", R"("id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "agentID": "0A1B2C3D-0000-4000-8000-000000000001",
          "name": 5, "prompt": "p", "cadence": )" + interval},
        {"brace UUID", R"("id": "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", "agentID": "0A1B2C3D-0000-4000-8000-000000000001",
          "name": "n", "prompt": "p", "cadence": )" + interval},
        {"null agent", R"("id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "agentID": null, "name": "n", "prompt": "p", "cadence": )" + interval},
        {"bad date", kRequired + ", \"cadence\": " + interval + R"(, "nextRunAt": "tomorrow")"},
        {"bad thread id", kRequired + ", \"cadence\": " + interval + R"(, "lastRunThreadID": "42")"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decode(c.body)) << c.what;
}

TEST(RoutineCodecTest, WritesOptionalKeysOnlyWhenSetAndReadsBackWhatItWrote)
{
    Routine bare;
    bare.id = QUuid::createUuid();
    bare.agentID = QUuid::createUuid();
    bare.name = QStringLiteral("n");
    bare.prompt = QStringLiteral("p");
    bare.cadence = RoutineCadence::clock(9, 0);
    bare.createdAt = bare.nextRunAt = utc("2026-01-01T00:00:00Z");
    const QJsonObject object = bare.toJSON().toObject();
    for (const char* key : {"workspaceID", "lastRunAt", "lastRunThreadID", "lastError"})
        EXPECT_FALSE(object.contains(QLatin1String(key))) << key;
    EXPECT_FALSE(object.value(QLatin1String("cadence")).toObject().contains(QLatin1String("weekdays")));
    EXPECT_EQ(object.value(QLatin1String("author")).toString(), QStringLiteral("builder"));

    // Random records, dates to the second as files hold them.
    QRandomGenerator rng(96);
    for (int i = 0; i < 200; ++i) {
        Routine r;
        r.id = QUuid::createUuid();
        r.agentID = QUuid::createUuid();
        r.name = QString::number(rng.generate64());
        r.prompt = QStringLiteral("Do \"this\"\n\u00e9 %1").arg(i);
        if (rng.bounded(2)) {
            r.cadence = RoutineCadence::interval(rng.bounded(1e7) - 1e3);
        } else {
            std::optional<RoutineWeekdays> days;
            if (rng.bounded(2)) {
                days.emplace();
                for (int k = rng.bounded(9); k > 0; --k)
                    days->insert(qint64(rng.bounded(-2, 12)));
            }
            r.cadence = RoutineCadence::clock(rng.bounded(-5, 30), rng.bounded(-5, 70), days);
        }
        r.enabled = rng.bounded(2);
        r.author = rng.bounded(2) ? RoutineAuthor::agent : RoutineAuthor::builder;
        const QDateTime base = QDateTime::fromSecsSinceEpoch(qint64(rng.bounded(4e9)), Qt::UTC);
        r.createdAt = base;
        r.nextRunAt = base.addSecs(rng.bounded(100000));
        if (rng.bounded(2)) {
            r.workspaceID = QStringLiteral("/w/%1").arg(i);
            r.lastRunAt = base.addSecs(7);
            r.lastRunThreadID = QUuid::createUuid();
            r.lastError = QStringLiteral("failed %1").arg(i);
        }
        const QByteArray text = QJsonDocument(r.toJSON().toObject()).toJson();
        const auto again = Routine::fromJSON(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(again) << text.constData();
        EXPECT_EQ(again.value(), r) << text.constData();
    }
}

TEST(RoutineCadenceTest, Summaries)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        RoutineCadence cadence;
        const char* text;
    } cases[] = {
        {RoutineCadence::interval(900), "every 15 minutes"},
        {RoutineCadence::interval(930), "every 15 minutes"},
        {RoutineCadence::interval(3600), "every hour"},
        {RoutineCadence::interval(5400), "every 90 minutes"},
        {RoutineCadence::interval(7200), "every 2 hours"},
        {RoutineCadence::interval(90000), "every 25 hours"},
        {RoutineCadence::interval(86400), "every day"},
        {RoutineCadence::interval(86399.5), "every day"},
        {RoutineCadence::interval(604800), "every 7 days"},
        {RoutineCadence::interval(90), "every minute"},
        {RoutineCadence::interval(0), "every 0 days"},
        {RoutineCadence::interval(nan), "unreadable interval"},
        {RoutineCadence::interval(std::numeric_limits<double>::infinity()), "unreadable interval"},
        {RoutineCadence::interval(1e300), "every 153722867280912930 minutes"},
        {RoutineCadence::interval(-1e300), "every minute"},
        {RoutineCadence::clock(9, 0, RoutineWeekdays{2, 3, 4, 5, 6}), "weekdays at 9:00"},
        {RoutineCadence::clock(21, 5, RoutineWeekdays{1, 7}), "weekends at 21:05"},
        {RoutineCadence::clock(8, 0, RoutineWeekdays{4}), "Wed at 8:00"},
        {RoutineCadence::clock(7, 30, RoutineWeekdays{2, 4, 6}), "Mon, Wed, Fri at 7:30"},
        {RoutineCadence::clock(7, 30, RoutineWeekdays{1, 7, 2}), "Mon, Sat, Sun at 7:30"},
        {RoutineCadence::clock(6, 15, RoutineWeekdays{1, 2, 3, 4, 5, 6, 7}), "every day at 6:15"},
        {RoutineCadence::clock(0, 30), "every day at 0:30"},
        {RoutineCadence::clock(14, 5, RoutineWeekdays{}), "every day at 14:05"},
        {RoutineCadence::clock(9, 0, RoutineWeekdays{9, 4}), "Wed at 9:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cadence.summary(), QString::fromUtf8(c.text)) << c.text;
}

TEST(RoutineRunPlacesTest, TheWorkspaceWhileItsFolderIsThereElseTheAgentsPlaces)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("project"));
    ASSERT_TRUE(QDir().mkpath(folder));
    AgentProfile agent(QUuid::createUuid(), QStringLiteral("Scout"));
    agent.setPlaces({dir.filePath(QStringLiteral("home-a")), dir.filePath(QStringLiteral("home-b"))});
    Workspace other;
    other.path = dir.filePath(QStringLiteral("other"));
    Workspace project;
    project.path = folder;

    Routine routine;
    EXPECT_EQ(routine.runPlaces(agent, {other, project}), agent.places()) << "no workspace";
    routine.workspaceID = folder;
    EXPECT_EQ(routine.runPlaces(agent, {other, project}), QStringList{folder});
    EXPECT_EQ(routine.runPlaces(agent, {}), agent.places());
    routine.workspaceID = folder.toUpper();
    EXPECT_EQ(routine.runPlaces(agent, {project}), agent.places()) << "compared case-sensitively";

    routine.workspaceID = folder;
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(routine.runPlaces(agent, {other, project}), agent.places()) << "the folder has gone";
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(routine.runPlaces(agent, {project}), agent.places()) << "a plain file is no folder";
}

} // namespace
