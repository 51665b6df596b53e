// Starting a routine's chat over real profile, workspace and chat stores (the chat store on
// fake engines and a fake gateway): the new thread, its places and the prompt the engine gets.
#include "agents/profiles/AgentProfileStore.h"
#include "app/workspaces/WorkspaceStore.h"
#include "automation/RoutineScheduler.h"
#include "automation/RoutineStore.h"
#include "chat/ChatStore.h"
#include "chat/ChatStoreFakes.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class RoutineFireTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        profiles = std::make_unique<AgentProfileStore>(dir.filePath(QStringLiteral("agents.json")));
        workspaces = std::make_unique<WorkspaceStore>(dir.filePath(QStringLiteral("ws")));
        routines = std::make_unique<RoutineStore>(dir.filePath(QStringLiteral("routines.json")));
        ChatStore::Options o;
        o.routines = routines.get();
        o.sqliteArchive = archive;
        o.engineFactory = engines.factory();
        o.scheduleSaveWork = timers.work();
        o.scheduleDeltaWork = timers.work();
        o.dataFolder = data;
        o.gateway = gateway;
        chats = std::make_unique<ChatStore>(QUrl::fromLocalFile(data + QStringLiteral("/chats.json")), std::move(o));
        archive->answerLoad({});
        ASSERT_TRUE(waitFor([&] { return chats->isHydrated(); }));
    }

    Routine routine(const QUuid& agent) const
    {
        Routine r;
        r.id = QUuid::createUuid();
        r.agentID = agent;
        r.name = QStringLiteral("Inbox \"sweep\"");
        r.prompt = QStringLiteral("Triage new mail.\nThen stop.");
        r.cadence = RoutineCadence::interval(3600);
        return r;
    }

    QTemporaryDir dir;
    QString data;
    std::shared_ptr<FakeArchive> archive = std::make_shared<FakeArchive>();
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    FakeEngineFactory engines;
    FakeTimers timers;
    std::unique_ptr<AgentProfileStore> profiles;
    std::unique_ptr<WorkspaceStore> workspaces;
    std::unique_ptr<RoutineStore> routines;
    std::unique_ptr<ChatStore> chats;
};

TEST_F(RoutineFireTest, StartsAFreshTitledChatInTheRoutinesWorkspaceWithThePreambleFirst)
{
    const auto agent = profiles->createProfile(QStringLiteral("Scout"), CodingAgent::claude, {});
    ASSERT_TRUE(agent);
    const QString repo = dir.filePath(QStringLiteral("repo"));
    QDir().mkpath(repo);
    const Workspace workspace = workspaces->add(repo);
    const ChatThread draft = chats->createAgentThread(*agent); // an empty draft, discarded
    Routine r = routine(agent->id);
    r.workspaceID = workspace.id();

    const RoutineFireResult result = RoutineScheduler::fire(r, *profiles, *workspaces, *chats);
    ASSERT_TRUE(result.isStarted());
    const QUuid threadID = std::get<QUuid>(result.value);
    EXPECT_EQ(chats->threadWithID(draft.id()), nullptr);
    const ChatThread* thread = chats->threadWithID(threadID);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->title(), r.name);
    EXPECT_EQ(thread->routineID(), r.id);
    EXPECT_EQ(thread->places(), ChatThread::normalizedPlaces({repo}));
    EXPECT_EQ(thread->resumeCursor(), std::nullopt);
    EXPECT_TRUE(RoutineScheduler::agentIsBusy(agent->id, *chats));

    ASSERT_EQ(gateway->leases.size(), 1);
    // The run's agent may manage its routines from inside the turn, in the session's store.
    EXPECT_TRUE(gateway->leases[0].request.agent.allowScheduling);
    EXPECT_EQ(gateway->leases[0].request.agent.routines, routines.get());
    gateway->answer(0);
    ASSERT_TRUE(waitFor([&] { return !engines.log->starts.isEmpty(); }));
    EXPECT_EQ(engines.log->starts.first(),
              QStringLiteral("This is a scheduled run of your routine \"Inbox \"sweep\"\", not a live conversation. "
                             "Do the work in the prompt below. If there is nothing to do, reply with exactly [SILENT] "
                             "and stop. The builder will read this transcript later.\n\nTriage new mail.\nThen stop."));
    chats->shutDown();
}

TEST_F(RoutineFireTest, AGoneWorkspaceFallsBackToTheAgentsPlaces)
{
    auto agent = profiles->createProfile(QStringLiteral("Scout"), CodingAgent::claude, {});
    ASSERT_TRUE(agent);
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    agent->setPlaces({home});
    ASSERT_TRUE(profiles->updateProfile(*agent));
    const QString repo = dir.filePath(QStringLiteral("repo"));
    QDir().mkpath(repo);
    Routine r = routine(agent->id);
    r.workspaceID = workspaces->add(repo).id();
    QDir(repo).removeRecursively();

    const RoutineFireResult result = RoutineScheduler::fire(r, *profiles, *workspaces, *chats);
    ASSERT_TRUE(result.isStarted());
    EXPECT_EQ(chats->threadWithID(std::get<QUuid>(result.value))->places(), ChatThread::normalizedPlaces({home}));
    chats->shutDown();
}

TEST_F(RoutineFireTest, AGoneOrTerminalOnlyAgentStartsNothing)
{
    const auto gemini = profiles->createProfile(QStringLiteral("Gem"), CodingAgent::gemini, {});
    ASSERT_TRUE(gemini);
    EXPECT_EQ(RoutineScheduler::fire(routine(gemini->id), *profiles, *workspaces, *chats),
              RoutineFireResult::failed(QStringLiteral("Gem can only run in a terminal, not on a schedule.")));
    EXPECT_EQ(RoutineScheduler::fire(routine(QUuid::createUuid()), *profiles, *workspaces, *chats),
              RoutineFireResult::failed(QStringLiteral("That agent is gone.")));
    EXPECT_TRUE(chats->threads().isEmpty());
    EXPECT_TRUE(gateway->leases.isEmpty());
}

} // namespace
