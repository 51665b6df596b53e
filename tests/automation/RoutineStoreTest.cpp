#include "app/Unprivileged.h"
#include "automation/RoutineStore.h"
#include "support/FileFixtures.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using qv::test::modeOf;
using qv::test::readAll;
using qv::test::writeFile;

namespace {

const QUuid kAgent = QUuid::fromString(QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001"));
const QUuid kOtherAgent = QUuid::fromString(QStringLiteral("0A1B2C3D-0000-4000-8000-000000000002"));
const QTimeZone kBerlin("Europe/Berlin");

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

QDateTime local(const QTimeZone& zone, const char* text)
{
    const QDateTime wall = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return QDateTime(wall.date(), wall.time(), zone).toUTC();
}

Routine routine(const QString& name, const QUuid& agent = kAgent, const QString& prompt = QStringLiteral("Do the work."))
{
    Routine r;
    r.id = QUuid::createUuid();
    r.agentID = agent;
    r.name = name;
    r.prompt = prompt;
    r.cadence = RoutineCadence::clock(9, 0);
    r.createdAt = utc("2026-12-01T08:00:00Z");
    r.nextRunAt = utc("2026-12-18T08:00:00Z");
    return r;
}

QByteArray record(const char* id, const char* name, const char* createdAt)
{
    return QStringLiteral(R"({"id": "%1", "agentID": "0A1B2C3D-0000-4000-8000-000000000001", "name": "%2",
        "prompt": "p", "cadence": {"kind": "interval", "seconds": 3600}, "createdAt": "%3"})")
        .arg(QLatin1String(id), QLatin1String(name), QLatin1String(createdAt))
        .toUtf8();
}

class RoutineStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("data"));
    std::shared_ptr<RecordingAnalyticsBackend> analytics = std::make_shared<RecordingAnalyticsBackend>();
    Analytics::OverrideScope analyticsScope{analytics};

    QString storeFile() const { return data + QStringLiteral("/routines.json"); }
    std::unique_ptr<RoutineStore> open() { return std::make_unique<RoutineStore>(storeFile()); }
    void seed(const QList<QByteArray>& elements)
    {
        QDir().mkpath(data);
        writeFile(storeFile(), "[" + elements.join(",\n") + "]");
    }
    QStringList storedNames() const
    {
        QStringList names;
        for (const QJsonValue& element : QJsonDocument::fromJson(readAll(storeFile())).array())
            names.append(element.toObject().value(QLatin1String("name")).toString());
        return names;
    }
    QString refusal(RoutineStore& store, const Routine& r)
    {
        const auto created = store.create(r);
        return created ? QString() : created.error().message;
    }
};

TEST_F(RoutineStoreTest, CreateTrimsStoresOwnerOnlyAndPublishesAfterTheWrite)
{
    auto store = open();
    EXPECT_TRUE(store->routines().isEmpty());
    EXPECT_EQ(store->lastPersistenceError(), std::nullopt);
    QList<QList<Routine>> published;
    QObject::connect(store.get(), &RoutineStore::routinesChanged, [&](const QList<Routine>& list) {
        EXPECT_EQ(QJsonDocument::fromJson(readAll(storeFile())).array().size(), list.size()) << "on disk first";
        published.append(list);
    });

    const mode_t oldMask = ::umask(022);
    Routine given = routine(QStringLiteral("  Daily digest \n"), kAgent, QStringLiteral("\n Sum up. "));
    given.author = RoutineAuthor::agent;
    const auto created = store->create(given);
    ::umask(oldMask);
    ASSERT_TRUE(created) << qPrintable(created.error().message);
    EXPECT_EQ(created->name, QStringLiteral("Daily digest"));
    EXPECT_EQ(created->prompt, QStringLiteral("Sum up."));
    EXPECT_EQ(created->nextRunAt, given.nextRunAt) << "every other field as given";
    EXPECT_EQ(modeOf(storeFile()), 0600u) << "the prompts are the user's";
    EXPECT_EQ(modeOf(data), 0700u) << "the folder the store made";
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.first(), QList<Routine>{created.value()});
    ASSERT_EQ(analytics->captures().size(), 1);
    EXPECT_EQ(analytics->captures().first().event, QStringLiteral("routine_created"));
    EXPECT_EQ(analytics->captures().first().properties.value(QStringLiteral("cadence_type")), AnalyticsValue::string("clock"));
    EXPECT_EQ(analytics->captures().first().properties.value(QStringLiteral("author")), AnalyticsValue::string("agent"));

    Routine hourly = routine(QStringLiteral("Hourly"));
    hourly.cadence = RoutineCadence::interval(3600);
    ASSERT_TRUE(store->create(hourly));
    EXPECT_EQ(analytics->captures().last().properties.value(QStringLiteral("cadence_type")), AnalyticsValue::string("interval"));
    EXPECT_EQ(storedNames(), (QStringList{"Daily digest", "Hourly"}));
    EXPECT_EQ(open()->routines(), store->routines());
}

TEST_F(RoutineStoreTest, CreateRefusesWithItsSentencesInOrder)
{
    auto store = open();
    const QString longPrompt = QString(16384, QChar(0xe9)); // 32,768 bytes of UTF-8
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    const struct {
        QString name;
        QString prompt;
        const char* refusal; // empty: accepted
    } cases[] = {
        {QStringLiteral("  "), QStringLiteral(" "), "A routine needs a name."},
        {QStringLiteral("Digest"), QStringLiteral(" \n "), "A routine needs a prompt \u2014 the work to do when it fires."},
        {QString(129, QLatin1Char('a')), QStringLiteral("p"), "A routine name can be at most 128 characters."},
        {QString(128, QLatin1Char('a')) + family, QStringLiteral("p"), "A routine name can be at most 128 characters."},
        {QStringLiteral("Line\nbreak"), QStringLiteral("p"), "A routine name can't contain line breaks or control characters."},
        {QStringLiteral("Para\u2029graph"), QStringLiteral("p"), "A routine name can't contain line breaks or control characters."},
        {QStringLiteral("Tab\tbed"), QStringLiteral("p"), "A routine name can't contain line breaks or control characters."},
        {QStringLiteral("Bell\u0007"), longPrompt + QLatin1Char('a'), "A routine name can't contain line breaks or control characters."},
        {QStringLiteral("Long"), longPrompt + QLatin1Char('a'), "A routine prompt can be at most 32 KiB."},
        {QString(127, QLatin1Char('a')) + family, longPrompt, ""},
        {QString(128, QLatin1Char('b')), QStringLiteral("Multi\nline\tprompt"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(*store, routine(c.name, kAgent, c.prompt)), QString::fromUtf8(c.refusal)) << qPrintable(c.name.left(20));
    EXPECT_EQ(store->routines().size(), 2);
    EXPECT_EQ(analytics->captures().size(), 2) << "only what was created";
}

TEST_F(RoutineStoreTest, TwentyEnabledRoutinesPerAgentAndOneNamePerAgent)
{
    auto store = open();
    for (int i = 0; i < 20; ++i) {
        Routine paused = routine(QStringLiteral("Paused %1").arg(i));
        paused.enabled = false;
        ASSERT_TRUE(store->create(paused)) << "paused routines do not count";
    }
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(store->create(routine(QStringLiteral("Job %1").arg(i))));
    const QString limit = QStringLiteral("This agent already has 20 routines. Pause or remove one first.");
    EXPECT_EQ(refusal(*store, routine(QStringLiteral("One more"))), limit);
    EXPECT_TRUE(store->create(routine(QStringLiteral("One more"), kOtherAgent)));
    ASSERT_TRUE(store->setEnabled(false, store->routinesOfAgent(kAgent).last().id, utc("2026-12-17T10:00:00Z"), kBerlin));
    EXPECT_TRUE(store->create(routine(QStringLiteral("One more"))));
    EXPECT_EQ(refusal(*store, routine(QStringLiteral("Another"))), limit) << "the number is the limit, not the count";

    store->removeAllOfAgent(kAgent);
    ASSERT_TRUE(store->create(routine(QStringLiteral("Daily digest"))));
    ASSERT_TRUE(store->create(routine(QStringLiteral("Café"))));
    EXPECT_EQ(refusal(*store, routine(QStringLiteral(" daily DIGEST "))),
              QStringLiteral("This agent already has a routine named daily DIGEST."));
    EXPECT_EQ(refusal(*store, routine(QStringLiteral("CAFE"))), QStringLiteral("This agent already has a routine named CAFE."));
    EXPECT_EQ(refusal(*store, routine(QStringLiteral("Cafe\u0301"))), QStringLiteral("This agent already has a routine named Cafe\u0301."));
    EXPECT_TRUE(store->create(routine(QStringLiteral("daily DIGEST"), kOtherAgent)));
}

TEST_F(RoutineStoreTest, PauseResumeQueueAndRecordRuns)
{
    auto store = open();
    const QDateTime now = local(kBerlin, "2026-12-17T10:00:00");
    Routine overdue = routine(QStringLiteral("Overdue"));
    overdue.nextRunAt = now.addSecs(-3600);
    Routine later = routine(QStringLiteral("Later"));
    later.nextRunAt = local(kBerlin, "2026-12-18T09:00:00");
    ASSERT_TRUE(store->create(overdue) && store->create(later));
    EXPECT_EQ(store->dueRoutines(now).size(), 1);

    ASSERT_TRUE(store->setEnabled(false, overdue.id, now, kBerlin));
    EXPECT_EQ(store->routines().first().nextRunAt, overdue.nextRunAt) << "pausing keeps the next run";
    EXPECT_TRUE(store->dueRoutines(now).isEmpty());
    ASSERT_TRUE(store->setEnabled(true, overdue.id, now, kBerlin));
    EXPECT_EQ(store->routines().first().nextRunAt, local(kBerlin, "2026-12-18T09:00:00")) << "the next regular time, not at once";
    ASSERT_TRUE(store->setEnabled(false, later.id, now, kBerlin));
    ASSERT_TRUE(store->setEnabled(true, later.id, now, kBerlin));
    EXPECT_EQ(store->routines().last().nextRunAt, later.nextRunAt) << "a future run is kept";
    EXPECT_FALSE(store->setEnabled(true, QUuid::createUuid(), now, kBerlin));

    ASSERT_TRUE(store->setEnabled(false, later.id, now, kBerlin));
    ASSERT_TRUE(store->queueRunNow(later.id, now));
    EXPECT_TRUE(store->routines().last().enabled) << "a queued run switches it on";
    EXPECT_EQ(store->dueRoutines(now).size(), 1);
    EXPECT_EQ(store->dueRoutines(now).first().id, later.id);

    const QUuid thread = QUuid::createUuid();
    ASSERT_TRUE(store->recordResult(later.id, std::nullopt, QStringLiteral("Engine missing")));
    ASSERT_TRUE(store->markFired(later.id, now, kBerlin));
    Routine fired = store->routines().last();
    EXPECT_EQ(fired.lastRunAt, now);
    EXPECT_EQ(fired.lastError, std::nullopt) << "a new run clears the last outcome";
    EXPECT_EQ(fired.nextRunAt, local(kBerlin, "2026-12-18T09:00:00"));
    ASSERT_TRUE(store->recordResult(later.id, thread, std::nullopt));
    fired = open()->routines().last();
    EXPECT_EQ(fired.lastRunThreadID, thread);
    EXPECT_EQ(fired.lastRunAt, now) << "recording the outcome leaves the times";
    EXPECT_FALSE(store->markFired(QUuid::createUuid(), now, kBerlin));
    EXPECT_FALSE(store->queueRunNow(QUuid::createUuid(), now));
    EXPECT_FALSE(store->recordResult(QUuid::createUuid(), thread, std::nullopt));
}

TEST_F(RoutineStoreTest, RemovingNothingWritesNothing)
{
    auto store = open();
    EXPECT_FALSE(store->remove(QUuid::createUuid()));
    EXPECT_TRUE(store->removeAllOfAgent(kAgent));
    EXPECT_FALSE(QFile::exists(storeFile()));

    const Routine kept = routine(QStringLiteral("Kept"), kOtherAgent);
    ASSERT_TRUE(store->create(routine(QStringLiteral("A"))) && store->create(kept) && store->create(routine(QStringLiteral("B"))));
    const QByteArray before = readAll(storeFile());
    EXPECT_FALSE(store->remove(QUuid::createUuid()));
    EXPECT_TRUE(store->removeAllOfAgent(QUuid::createUuid()));
    EXPECT_EQ(readAll(storeFile()), before);
    EXPECT_TRUE(store->removeAllOfAgent(kAgent));
    EXPECT_EQ(storedNames(), QStringList{"Kept"});
    EXPECT_TRUE(store->remove(kept.id));
    EXPECT_TRUE(storedNames().isEmpty());
}

TEST_F(RoutineStoreTest, ResolveByIdOnlyInItsFullFormElseByName)
{
    auto store = open();
    const Routine theirs = routine(QStringLiteral("Theirs"), kOtherAgent);
    // A name that reads as the other agent's id: the id form is never tried as a name.
    const Routine morning = routine(QStringLiteral("morning"));
    const Routine decoy = routine(theirs.id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(store->create(theirs) && store->create(morning) && store->create(decoy));

    EXPECT_EQ(store->resolve(theirs.id.toString(QUuid::WithoutBraces), kAgent), std::nullopt);
    EXPECT_EQ(store->resolve(morning.id.toString(QUuid::WithoutBraces).toUpper(), kAgent)->id, morning.id);
    EXPECT_EQ(store->resolve(QStringLiteral(" ") + morning.id.toString(QUuid::WithoutBraces) + QStringLiteral("\n"), kAgent)->id,
              morning.id);
    EXPECT_EQ(store->resolve(morning.id.toString(QUuid::WithBraces), kAgent), std::nullopt) << "braces are a name";
    EXPECT_EQ(store->resolve(QStringLiteral(" Morning "), kAgent)->id, morning.id);
    EXPECT_EQ(store->resolve(QStringLiteral("MÖRNING"), kAgent)->id, morning.id);
    EXPECT_EQ(store->resolve(QStringLiteral("Theirs"), kAgent), std::nullopt);
}

TEST_F(RoutineStoreTest, LoadsInCreationOrderAndSalvagesDamagedRecords)
{
    seed({record("00000000-0000-4000-8000-000000000003", "Late", "2026-05-01T00:00:00Z"),
          record("00000000-0000-4000-8000-000000000001", "Early", "2026-01-01T00:00:00Z"),
          R"({"id": "00000000-0000-4000-8000-000000000009", "name": "Broken", "author": "robot"})",
          record("00000000-0000-4000-8000-000000000002", "Early twin", "2026-01-01T00:00:00Z")});
    auto store = open();
    QStringList names;
    for (const Routine& r : store->routines())
        names.append(r.name);
    EXPECT_EQ(names, (QStringList{"Early", "Early twin", "Late"}));
    const QStringList setAside = QDir(data).entryList({QStringLiteral("routines.corrupt-*")});
    ASSERT_EQ(setAside.size(), 1);
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->contains(setAside.first()));
    EXPECT_TRUE(store->allowsPersistence());
    EXPECT_TRUE(store->remove(store->routines().last().id));
    EXPECT_EQ(store->lastPersistenceError(), std::nullopt);
    EXPECT_EQ(storedNames(), (QStringList{"Early", "Early twin"}));
}

// The unreadable file is the only copy of the user's routines: never written over.
TEST_F(RoutineStoreTest, AnUnreadableFileThatCouldNotBeSetAsideMakesTheStoreReadOnly)
{
    const QByteArray damaged = "[" + record("00000000-0000-4000-8000-000000000001", "Kept", "2026-01-01T00:00:00Z") + ", {";
    seed({});
    writeFile(storeFile(), damaged);
    qv::test::occupySetAsideNames(data, QStringLiteral("routines"));
    auto store = open();
    EXPECT_TRUE(store->routines().isEmpty());
    EXPECT_FALSE(store->allowsPersistence());
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->endsWith(QStringLiteral("The original could not be set aside.")));

    EXPECT_EQ(refusal(*store, routine(QStringLiteral("New"))), QString::fromUtf8(RoutineStore::notCreatedMessage));
    EXPECT_EQ(store->lastPersistenceError(), QString::fromUtf8(RoutineStore::readOnlyMessage));
    EXPECT_TRUE(store->removeAllOfAgent(kAgent)) << "nothing to remove";
    EXPECT_TRUE(store->routines().isEmpty());
    EXPECT_EQ(readAll(storeFile()), damaged);
    EXPECT_TRUE(analytics->captures().isEmpty());
}

// Root reads anything, so as nobody an unreadable file is unreadable for real, and a
// folder that cannot be written keeps the original where it is.
TEST_F(RoutineStoreTest, AFileNobodyCanReadOrSetAsideIsLeftAlone)
{
    seed({record("00000000-0000-4000-8000-000000000001", "Kept", "2026-01-01T00:00:00Z")});
    const QByteArray original = readAll(storeFile());
    QFile::setPermissions(storeFile(), QFile::WriteOwner);
    QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    std::unique_ptr<RoutineStore> store;
    bool created = true;
    {
        test::Unprivileged guard;
        if (!guard.ok()) {
            QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "cannot drop root rights here";
        }
        store = open();
        created = store->create(routine(QStringLiteral("New"))).has_value();
    }
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(created);
    EXPECT_FALSE(store->allowsPersistence());
    EXPECT_EQ(store->lastPersistenceError(), QString::fromUtf8(RoutineStore::readOnlyMessage));
    EXPECT_EQ(readAll(storeFile()), original);
}

TEST_F(RoutineStoreTest, AFailedWriteKeepsTheListAndTheNextGoodWriteClearsItsText)
{
    auto store = open();
    ASSERT_TRUE(store->create(routine(QStringLiteral("First"))));
    int changes = 0;
    QObject::connect(store.get(), &RoutineStore::routinesChanged, [&] { ++changes; });
    // A folder in the file's place cannot be replaced, by root either.
    ASSERT_TRUE(QFile::remove(storeFile()));
    ASSERT_TRUE(QDir().mkpath(storeFile()));

    EXPECT_FALSE(store->remove(store->routines().first().id));
    EXPECT_EQ(store->routines().size(), 1);
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->startsWith(QString::fromUtf8(RoutineStore::saveFailedPrefix)));
    EXPECT_GT(store->lastPersistenceError()->size(), qsizetype(strlen(RoutineStore::saveFailedPrefix)));
    EXPECT_EQ(refusal(*store, routine(QStringLiteral("Second"))), QString::fromUtf8(RoutineStore::notCreatedMessage));
    EXPECT_TRUE(store->lastPersistenceError()->startsWith(QString::fromUtf8(RoutineStore::saveFailedPrefix)));
    EXPECT_EQ(store->routines().size(), 1);
    EXPECT_EQ(changes, 0);

    ASSERT_TRUE(QDir(storeFile()).removeRecursively());
    EXPECT_TRUE(store->create(routine(QStringLiteral("Second"))));
    EXPECT_EQ(store->lastPersistenceError(), std::nullopt);
    EXPECT_EQ(storedNames(), (QStringList{"First", "Second"}));
    EXPECT_EQ(changes, 1);
}

} // namespace
