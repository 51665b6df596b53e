/*
 * Checks the adapter that lets the window edit agent profiles held in a real store. One path takes
 * a four-field summary and must leave the rest of the stored profile alone, the other takes a
 * whole profile and replaces its settings. Both trim the name, and both refuse a blank name or an
 * unknown agent with an error kind. Successful saves are read back through a second store on the
 * same file, so they are proved on disk, while refusals are checked against what the adapter still
 * returns.
 */
#include "agents/profiles/AgentProfileStore.h"
#include "support/FileFixtures.h"
#include "ui/window/content/AgentProfileStoreSummaries.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The store and summaries are pointers because the data folder has to exist first, and the
// constructor body makes it. The summaries refer to the store, so they are declared after it and
// go first.
class AgentProfileStoreSummariesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("data"));
    std::unique_ptr<AgentProfileStore> store;
    std::unique_ptr<AgentProfileStoreSummaries> summaries;

    AgentProfileStoreSummariesTest()
    {
        QDir().mkpath(data);
        store = std::make_unique<AgentProfileStore>(data + QStringLiteral("/agents.json"));
        summaries = std::make_unique<AgentProfileStoreSummaries>(*store);
    }

    // Creation takes just a name, engine and brief, so the other settings are added by a second
    // save. They are the fields a summary does not carry, which lets a test see whether an edit
    // loses them.
    AgentProfile makeAgent()
    {
        AgentProfile made = *store->createProfile(QStringLiteral("Scout"), CodingAgent::claude, QStringLiteral("Look."));
        made.memoryBudget = 900;
        made.setPlaces({QStringLiteral("/srv")});
        made.reflectionMode = AgentReflectionMode::off;
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
        EXPECT_TRUE(store->updateProfile(made));
        return made;
    }
};

TEST_F(AgentProfileStoreSummariesTest, AnEditSetsNameEngineAndBriefAndKeepsTheRest)
{
    const AgentProfile made = makeAgent();
    int changes = 0;
    QObject::connect(summaries.get(), &AgentProfileStoreInterface::profilesChanged, [&] { ++changes; });
    // Also confirms the starting point: the summary list shows the four fields of the one agent.
    EXPECT_EQ(summaries->profiles(), (QList<AgentProfileSummary>{{made.id, "Scout", CodingAgent::claude, "Look."}}));

    ASSERT_TRUE(summaries->updateProfile({made.id, QStringLiteral(" Scout 2 "), CodingAgent::codex, QStringLiteral("Look harder.")}));
    // One save gives one change signal, even though name, engine and brief all changed together.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(summaries->lookUpProfile(made.id), (AgentProfileSummary{made.id, "Scout 2", CodingAgent::codex, "Look harder."}));
    // A new store parses the file again, so the budget, places and reflection mode below were
    // really written along with the edit.
    const AgentProfile reloaded = AgentProfileStore(store->file().path()).profiles().first();
    EXPECT_EQ(reloaded.name, QStringLiteral("Scout 2"));
    EXPECT_EQ(reloaded.memoryBudget, 900);
    EXPECT_EQ(reloaded.places(), QStringList{"/srv"});
    EXPECT_EQ(reloaded.reflectionMode, AgentReflectionMode::off);
}

TEST_F(AgentProfileStoreSummariesTest, RefusalsSayWhyAndChangeNothing)
{
    const AgentProfile made = makeAgent();
    using Kind = AgentProfileSaveError::Kind;
    auto blank = summaries->updateProfile({made.id, QStringLiteral("  "), CodingAgent::claude, {}});
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().kind, Kind::emptyName);
    // The name is valid here, so the refusal can come only from the ID.
    auto unknown = summaries->updateProfile({QUuid::createUuid(), QStringLiteral("Ghost"), CodingAgent::claude, {}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, Kind::unknownAgent);
    EXPECT_EQ(summaries->lookUpProfile(QUuid::createUuid()), std::nullopt);

    // A file where the data folder was: nothing can be written.
    ASSERT_TRUE(QDir(data).removeRecursively());
    qv::test::writeFile(data, "in the way");
    auto failed = summaries->updateProfile({made.id, QStringLiteral("Renamed"), CodingAgent::claude, {}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::saveFailed);
    EXPECT_TRUE(failed.error().message().startsWith(QStringLiteral("Couldn't save your agents: ")));
    EXPECT_GT(failed.error().detail.size(), 0);
    // The failed rename must not be visible in memory either.
    EXPECT_EQ(summaries->lookUpProfile(made.id)->name, QStringLiteral("Scout"));
}

TEST_F(AgentProfileStoreSummariesTest, TheSettingsSaveSetsEveryField)
{
    const AgentProfile made = makeAgent();
    // A copy is edited so that the ID still matches the stored agent while the other fields can
    // differ.
    AgentProfile edited = made;
    edited.name = QStringLiteral(" Scout 3 ");
    edited.setDisabledPluginIDs({QStringLiteral("github")});
    edited.defaultModel = QStringLiteral("opus");
    // Clears a budget that was 900, so the save has to carry "no value" and not skip an empty
    // field.
    edited.memoryBudget = std::nullopt;
    edited.allowAgentMessaging = false;
    ASSERT_TRUE(summaries->updateAgentProfile(edited));
    // The trimmed name is the one difference allowed between what was passed in and what is
    // stored.
    AgentProfile expected = edited;
    expected.name = QStringLiteral("Scout 3");
    AgentProfile reloaded = AgentProfileStore(store->file().path()).profiles().first();
    reloaded.createdAt = expected.createdAt; // the file keeps whole seconds
    EXPECT_EQ(reloaded, expected);

    edited.name = QStringLiteral("\n ");
    auto blank = summaries->updateAgentProfile(edited);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().kind, AgentProfileSaveError::Kind::emptyName);
    auto unknown = summaries->updateAgentProfile(AgentProfile(QUuid::createUuid(), QStringLiteral("Ghost")));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, AgentProfileSaveError::Kind::unknownAgent);
    // After both refusals the stored profile still equals the last good save, including its exact
    // creation time, which memory keeps.
    EXPECT_EQ(*summaries->agentProfile(made.id), expected);
}

} // namespace
