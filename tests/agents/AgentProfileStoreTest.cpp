#include "agents/profiles/AgentProfileStore.h"
#include "app/Unprivileged.h"
#include "support/FileFixtures.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using qv::test::modeOf;
using qv::test::readAll;
using qv::test::writeFile;

namespace {

const QByteArray kGood = R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Scout", "brief": "Look around."})";
const QByteArray kOther = R"({"id": "0A1B2C3D-0000-4000-8000-000000000001", "name": "Other"})";
const QByteArray kSameID = R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Scout's twin"})";
const QByteArray kBad = R"({"id": "0A1B2C3D-0000-4000-8000-000000000002", "name": "Broken", "engine": 7})";

class AgentProfileStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("data"));
    std::shared_ptr<RecordingAnalyticsBackend> analytics = std::make_shared<RecordingAnalyticsBackend>();
    Analytics::OverrideScope analyticsScope{analytics};

    AgentProfileStoreTest() { QDir().mkpath(data); }

    QString storeFile() const { return data + QStringLiteral("/agents.json"); }
    std::unique_ptr<AgentProfileStore> open() { return std::make_unique<AgentProfileStore>(storeFile()); }
    void seed(const QList<QByteArray>& elements) { writeFile(storeFile(), "[" + elements.join(",\n") + "]"); }

    QStringList storedNames() const
    {
        QStringList names;
        for (const QJsonValue& element : QJsonDocument::fromJson(readAll(storeFile())).array())
            names.append(element.toObject().value(QLatin1String("name")).toString());
        return names;
    }
    QStringList setAside() const { return QDir(data).entryList({QStringLiteral("agents.corrupt-*")}); }
};

TEST_F(AgentProfileStoreTest, AMissingFileLoadsEmptyAndIsWrittenAtTheFirstChangeOwnerOnly)
{
    auto store = open();
    EXPECT_TRUE(store->profiles().isEmpty());
    EXPECT_EQ(store->lastPersistenceError(), std::nullopt);
    EXPECT_FALSE(QFile::exists(storeFile()));

    const mode_t oldMask = ::umask(0);
    const auto created = store->createProfile(QStringLiteral("  Research Lead \n"), CodingAgent::codex, QStringLiteral("  Read. "));
    ::umask(oldMask);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, QStringLiteral("Research Lead"));
    EXPECT_EQ(created->brief, QStringLiteral("  Read. ")) << "the brief is kept as given";
    EXPECT_EQ(created->engine, CodingAgent::codex);
    EXPECT_EQ(created->reflectionMode, AgentReflectionMode::ask);
    EXPECT_TRUE(created->allowAgentMessaging && created->allowAgentScheduling);
    EXPECT_EQ(storedNames(), QStringList{"Research Lead"});
    EXPECT_EQ(modeOf(storeFile()), 0600u) << "the briefs are private even under a permissive umask";
    ASSERT_EQ(analytics->captures().size(), 1);
    EXPECT_EQ(analytics->captures().first().event, QStringLiteral("agent_created"));
    EXPECT_EQ(analytics->captures().first().properties.value(QStringLiteral("engine")), AnalyticsValue::string("codex"));

    const auto second = store->createProfile(QStringLiteral("Scout"), CodingAgent::claude, {});
    ASSERT_TRUE(second);
    EXPECT_EQ(storedNames(), (QStringList{"Research Lead", "Scout"})) << "appended";
    auto reopened = open();
    EXPECT_EQ(reopened->profiles().size(), 2);
    EXPECT_EQ(reopened->profiles().first().id, created->id);
}

TEST_F(AgentProfileStoreTest, ABlankNameCreatesNothing)
{
    seed({kGood});
    const QByteArray before = readAll(storeFile());
    auto store = open();
    EXPECT_EQ(store->createProfile(QStringLiteral(" \t\n "), CodingAgent::claude, QStringLiteral("brief")), std::nullopt);
    EXPECT_EQ(store->profiles().size(), 1);
    EXPECT_EQ(readAll(storeFile()), before);
    EXPECT_TRUE(analytics->captures().isEmpty());
}

TEST_F(AgentProfileStoreTest, DuplicateIdsLoadAndTheFirstIsTheOneLookedUpAndUpdated)
{
    seed({kGood, kSameID});
    auto store = open();
    ASSERT_EQ(store->profiles().size(), 2);
    const auto found = store->lookUpProfile(QUuid(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, QStringLiteral("Scout"));

    AgentProfile edited = *found;
    edited.name = QStringLiteral("  Scout Prime ");
    edited.memoryBudget = 4000;
    EXPECT_TRUE(store->updateProfile(edited));
    EXPECT_EQ(storedNames(), (QStringList{"Scout Prime", "Scout's twin"}));
    EXPECT_EQ(store->profiles().first().memoryBudget, 4000);
    EXPECT_EQ(store->lookUpProfile(QUuid::createUuid()), std::nullopt);
}

TEST_F(AgentProfileStoreTest, UpdatingAnUnknownIdOrWithABlankNameChangesNothing)
{
    seed({kGood});
    const QByteArray before = readAll(storeFile());
    auto store = open();
    AgentProfile blank = store->profiles().first();
    blank.name = QStringLiteral("   ");
    EXPECT_FALSE(store->updateProfile(blank));
    EXPECT_FALSE(store->updateProfile(AgentProfile(QUuid::createUuid(), QStringLiteral("Stranger"))));
    EXPECT_EQ(store->profiles().first().name, QStringLiteral("Scout"));
    EXPECT_EQ(readAll(storeFile()), before);
}

TEST_F(AgentProfileStoreTest, OneBadElementIsSkippedAndTheNextSaveDropsIt)
{
    seed({kGood, kBad});
    auto store = open();
    ASSERT_EQ(store->profiles().size(), 1);
    ASSERT_EQ(setAside().size(), 1);
    EXPECT_EQ(store->lastPersistenceError(),
              QStringLiteral("1 saved item in agents.json couldn't be read. The original is kept as ") + setAside().first() + ".");
    EXPECT_FALSE(store->isReadOnly());
    EXPECT_EQ(storedNames(), (QStringList{"Scout", "Broken"})) << "loading never writes";
    EXPECT_TRUE(readAll(data + "/" + setAside().first()).contains("Broken"));

    EXPECT_TRUE(store->save());
    EXPECT_EQ(storedNames(), QStringList{"Scout"});
    EXPECT_EQ(store->lastPersistenceError(), std::nullopt);
    // The agents screen keeps saying it for the session, with the whole path.
    EXPECT_EQ(store->notice(), QStringLiteral("1 agent couldn't be read; the original is kept at ") + data + "/"
                                   + setAside().first() + ".");
}

TEST_F(AgentProfileStoreTest, AFileThatIsNoArrayLoadsNothingAndIsMovedAside)
{
    writeFile(storeFile(), kGood);
    auto store = open();
    EXPECT_TRUE(store->profiles().isEmpty());
    ASSERT_EQ(setAside().size(), 1);
    EXPECT_EQ(store->lastPersistenceError(),
              QStringLiteral("agents.json couldn't be read. The original is kept as ") + setAside().first() + ".");
    EXPECT_FALSE(QFile::exists(storeFile()));
    EXPECT_EQ(store->notice(),
              QStringLiteral("agents.json couldn't be read; the original is kept at ") + data + "/" + setAside().first() + ".");
    EXPECT_TRUE(store->createProfile(QStringLiteral("Fresh"), CodingAgent::claude, {}));
    EXPECT_EQ(storedNames(), QStringList{"Fresh"});
}

// An unreadable file that could not be set aside is the only copy of the user's agents;
// saving over it would lose every one of them.
TEST_F(AgentProfileStoreTest, NeverSavesOverAnUnreadableFileThatCouldNotBeSetAside)
{
    const QByteArray damaged = "[" + kGood + ", {\"id\": ";
    writeFile(storeFile(), damaged);
    qv::test::occupySetAsideNames(data, QStringLiteral("agents"));

    auto store = open();
    EXPECT_TRUE(store->isReadOnly());
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->endsWith(QStringLiteral("The original could not be set aside.")));

    const auto created = store->createProfile(QStringLiteral("New"), CodingAgent::claude, {});
    ASSERT_TRUE(created);
    EXPECT_EQ(store->profiles().size(), 1) << "kept for this session";
    EXPECT_FALSE(store->updateProfile(*created));
    EXPECT_FALSE(store->save());
    EXPECT_EQ(readAll(storeFile()), damaged);
    EXPECT_EQ(store->lastPersistenceError(),
              QStringLiteral("Agents are read-only because the unreadable original could not be preserved."));
}

TEST_F(AgentProfileStoreTest, AFailedSaveKeepsTheChangeAndTheNextGoodSaveClearsTheMessage)
{
    seed({kGood});
    auto store = open();
    AgentProfile edited = store->profiles().first();
    edited.brief = QStringLiteral("New brief");

    // Tests run as root, which writes anywhere: as nobody, a folder of root's cannot be
    // written. Outside root the folder's own mode does the same.
    QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    bool saved = true;
    {
        test::Unprivileged guard;
        if (!guard.ok()) {
            QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "cannot drop root rights here";
        }
        saved = store->updateProfile(edited);
    }
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(saved);
    EXPECT_EQ(store->profiles().first().brief, QStringLiteral("New brief"));
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->startsWith(QStringLiteral("Couldn't save your agents: ")));
    ASSERT_TRUE(store->lastSaveFailure());
    EXPECT_FALSE(store->lastSaveFailure()->isEmpty());
    EXPECT_FALSE(readAll(storeFile()).contains("New brief"));

    EXPECT_TRUE(store->save());
    EXPECT_EQ(store->lastPersistenceError(), std::nullopt);
    EXPECT_EQ(store->lastSaveFailure(), std::nullopt);
    EXPECT_TRUE(readAll(storeFile()).contains("New brief"));
}

TEST_F(AgentProfileStoreTest, RemovalIsAnEditOfTheListFollowedByASave)
{
    seed({kGood, kOther});
    auto store = open();
    int changes = 0;
    QObject::connect(store.get(), &AgentProfileStore::profilesChanged, [&] { ++changes; });
    QList<AgentProfile> rest = store->profiles();
    rest.removeFirst();
    store->setProfiles(rest);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(store->save());
    EXPECT_EQ(storedNames(), QStringList{"Other"});
}

} // namespace
