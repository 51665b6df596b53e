/*
 * Starts whole app sessions and checks which stores they pick and how those work together. Without
 * a given store, a session opens the routines and notifications files of the app's support folder;
 * a store passed in through the session's Stores is used as it is. The tests also run the
 * termination hooks, check the plugin store's options, and send one agent turn through the
 * session's gateway. The support folder, the hooks and the launch cache are shared by the process,
 * so tests clean up the files and cache entries they leave there.
 */
#include "automation/RoutineStore.h"
#include "app/shell/AppDelegate.h"
#include "base/AppFlavor.h"
#include "agents/profiles/AgentProfile.h"
#include "chat/ChatStore.h"
#include "plugins/PluginConnectionStore.h"
#include "plugins/gateway/PluginGatewayHost.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "support/EventLoopWait.h"
#include "notifications/AppNotificationStore.h"
#include "support/FileFixtures.h"
#include "ui/window/AppSession.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(AppSessionRoutines, TheSessionReadsTheRoutinesOfTheDataFolderUnlessGivenAStore)
{
    const auto folder = AppFlavor::current().supportDirectory();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(QDir().mkpath(*folder));
    const QString file = *folder + QStringLiteral("/routines.json");
    // Written before the session exists, because the routines are expected to be there as soon as
    // it has been built.
    test::writeFile(file, R"([{"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "agentID": "0A1B2C3D-0000-4000-8000-000000000001",
        "name": "Digest", "prompt": "p", "cadence": {"kind": "interval", "seconds": 3600}}])");
    {
        AppSession session;
        ASSERT_NE(session.routineStore(), nullptr);
        EXPECT_EQ(session.routineStore()->file().path(), file);
        ASSERT_EQ(session.routineStore()->routines().size(), 1);
        EXPECT_EQ(session.routineStore()->routines().first().name, QStringLiteral("Digest"));
    }
    QTemporaryDir other;
    // Declared before the session that borrows it, so it is destroyed after that session.
    RoutineStore given(other.filePath(QStringLiteral("routines.json")));
    AppSession::Stores stores;
    stores.routineStore = &given;
    AppSession session(stores);
    EXPECT_EQ(session.routineStore(), &given);
    // The support folder is not a temp folder of this test, so the file is removed for the sake of
    // the tests that follow.
    ASSERT_TRUE(QFile::remove(file));
}

// The notification store comes from the data folder too, and quitting saves what it holds
// before any other hook runs.
TEST(AppSessionRoutines, TheSessionKeepsItsNotificationsAndFlushesThemFirstAtQuit)
{
    const auto folder = AppFlavor::current().supportDirectory();
    ASSERT_TRUE(folder);
    const QString file = *folder + QStringLiteral("/notifications.json");
    // A file left by an earlier run would make the existence check below pass without any flush.
    // The result is ignored, as there may be nothing to remove.
    QFile::remove(file);
    {
        AppSession session;
        AppNotificationStore* store = session.notificationStore();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->file().path(), file);
        bool savedFirst = false;
        // Added after the session was built and run along with the session's own flush. It samples
        // the file at its own turn, so true means the flush had already written it.
        AppDelegate::addTerminationHook([&] { savedFirst = QFile::exists(file); });
        AppDelegate::runTerminationHooks();
        EXPECT_TRUE(savedFirst) << "the flush ran before the other hooks";
    }
    AppSession::Stores stores;
    QTemporaryDir other;
    AppNotificationStore given(other.path());
    stores.notificationStore = &given;
    {
        // The inner scope ends the session before the hooks are counted.
        AppSession session(stores);
        EXPECT_EQ(session.notificationStore(), &given);
    }
    EXPECT_EQ(AppDelegate::terminationHookCount(), 0) << "a session gone leaves no hook behind";
    ASSERT_TRUE(QFile::remove(file));
}

} // namespace

namespace {

// The app's own plugin store leaves no option function empty once the session has built its
// gateway: a debug build refuses to start otherwise.
TEST(AppSessionChats, TheAppsPluginStoreIsWiredWhole)
{
    AppSession session;
    // Called for its effect: building the gateway is what fills in the last option functions, so
    // the check has to come after it.
    session.pluginGateway();
    EXPECT_EQ(session.pluginConnections().unsetOptions(), std::nullopt);
}

// The session's chat store runs an agent's turn through the session's own gateway: the turn
// leases a session (starting the gateway's listener), runs its tool and gives the lease back.
TEST(AppSessionChats, AnAgentTurnLeasesTheSessionsGateway)
{
    // The cache names /bin/true as the engine's program, so the turn starts a real process that
    // exits at once and needs no installed agent.
    AgentLaunchCache::shared().store({{CodingAgent::claude, QStringLiteral("/bin/true")}}, {QStringLiteral("PATH=/usr/bin:/bin")});
    {
        AppSession session;
        ChatStore* chats = session.chats();
        ASSERT_NE(chats, nullptr);
        // The store loads its saved chats first; the thread is inserted once that has finished.
        ASSERT_TRUE(test::waitFor([&] { return chats->isHydrated(); }));
        const AgentProfile scout(QUuid::createUuid(), QStringLiteral("Scout"));
        ChatThread thread(CodingAgent::claude);
        thread.setProfileID(scout.id);
        chats->insertThread(thread);
        chats->sendTurn(QStringLiteral("Hello"), {}, thread.id(), scout);
        // The wait runs the event loop, which the turn needs in order to start, see its process
        // exit and finish.
        ASSERT_TRUE(test::waitFor([&] { return !chats->isTurnActive(thread.id()); }));
        // The port is read after the turn has ended. A value other than 0 shows that the listener
        // was started, and nothing in this test started it directly.
        EXPECT_NE(session.pluginGateway().gateway()->port(), 0) << "the turn leased the session's gateway";
        EXPECT_EQ(chats->threadWithID(thread.id())->items().constFirst().text, QStringLiteral("Hello"));
        EXPECT_EQ(chats, session.chats());
    }
    // The cache is shared by the process, so the fake engine is taken out again after the session
    // is gone.
    AgentLaunchCache::shared().store({}, {});
}

} // namespace
