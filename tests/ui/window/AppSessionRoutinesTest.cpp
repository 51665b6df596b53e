#include "automation/RoutineStore.h"
#include "app/shell/AppDelegate.h"
#include "base/AppFlavor.h"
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
    RoutineStore given(other.filePath(QStringLiteral("routines.json")));
    AppSession::Stores stores;
    stores.routineStore = &given;
    AppSession session(stores);
    EXPECT_EQ(session.routineStore(), &given);
    ASSERT_TRUE(QFile::remove(file));
}

// The notification store comes from the data folder too, and quitting saves what it holds
// before any other hook runs.
TEST(AppSessionRoutines, TheSessionKeepsItsNotificationsAndFlushesThemFirstAtQuit)
{
    const auto folder = AppFlavor::current().supportDirectory();
    ASSERT_TRUE(folder);
    const QString file = *folder + QStringLiteral("/notifications.json");
    QFile::remove(file);
    {
        AppSession session;
        AppNotificationStore* store = session.notificationStore();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->file().path(), file);
        bool savedFirst = false;
        AppDelegate::addTerminationHook([&] { savedFirst = QFile::exists(file); });
        AppDelegate::runTerminationHooks();
        EXPECT_TRUE(savedFirst) << "the flush ran before the other hooks";
    }
    AppSession::Stores stores;
    QTemporaryDir other;
    AppNotificationStore given(other.path());
    stores.notificationStore = &given;
    {
        AppSession session(stores);
        EXPECT_EQ(session.notificationStore(), &given);
    }
    EXPECT_EQ(AppDelegate::terminationHookCount(), 0) << "a session gone leaves no hook behind";
    ASSERT_TRUE(QFile::remove(file));
}

} // namespace
