/*
 * Exercises FolderAccess, whose static functions share one table of held folders, on real folders
 * below a temporary HOME. acquire and acquireAll enter folders in the table and report whether
 * they can be listed, isHeld and heldCount read it, and release empties it. The table outlives a
 * single test, so the fixture releases it both before and after each one.
 */
#include "app/workspaces/FolderAccess.h"

#include "HomeOverride.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;

class FolderAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FolderAccess::release();
        QDir(env.home()).mkpath(QStringLiteral("project"));
        QDir(env.home()).mkpath(QStringLiteral("empty"));
        QFile f(env.home() + "/file.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void TearDown() override { FolderAccess::release(); }

    // Built before SetUp and destroyed after TearDown, so the last release runs while HOME and the
    // folders still exist.
    HomeOverride env;
};

TEST_F(FolderAccessTest, OneEntryPerFolderWhateverTheSpelling)
{
    const QString full = env.home() + "/project";
    const auto first = FolderAccess::acquire(QStringLiteral("~/project"));
    EXPECT_TRUE(first.canList);
    EXPECT_FALSE(first.bookmark); // no bookmarks on this platform

    const QByteArray stored("stored bookmark");
    // Each spelling names the folder already acquired as `~/project`, so the count below stays at
    // 1. Nothing creates `x`, so the last spelling matches only when `..` is reduced as text and
    // not looked up on disk.
    for (const QString& spelling : {full, full + "/", env.home() + "//project/.", env.home() + "/x/../project"}) {
        SCOPED_TRACE(spelling.toStdString());
        const auto again = FolderAccess::acquire(spelling, stored);
        EXPECT_TRUE(again.canList);
        EXPECT_EQ(again.bookmark, stored); // handed back unchanged
    }
    EXPECT_EQ(FolderAccess::heldCount(), 1);
    EXPECT_TRUE(FolderAccess::isHeld(full + "/"));
}

TEST_F(FolderAccessTest, ABookmarkThatCannotBeResolvedComesBackAndThePathIsOpened)
{
    const QByteArray bookmark("\x01opaque", 7);
    const auto result = FolderAccess::acquire(env.home() + "/project", bookmark);
    EXPECT_TRUE(result.canList);
    EXPECT_EQ(result.bookmark, bookmark);
    EXPECT_TRUE(FolderAccess::isHeld(env.home() + "/project"));
}

TEST_F(FolderAccessTest, ListingProbe)
{
    EXPECT_TRUE(FolderAccess::canList(env.home() + "/project"));
    // An empty folder must pass, so the probe has to tell "nothing inside" from "could not be
    // read".
    EXPECT_TRUE(FolderAccess::canList(env.home() + "/empty"));
    EXPECT_TRUE(FolderAccess::canList(QStringLiteral("~/empty")));
    EXPECT_FALSE(FolderAccess::canList(env.home() + "/file.txt"));
    EXPECT_FALSE(FolderAccess::canList(env.home() + "/missing"));
    if (::geteuid() != 0) { // root reads any folder
        const QString locked = env.home() + "/locked";
        QDir().mkpath(locked);
        QFile::setPermissions(locked, QFile::WriteOwner);
        EXPECT_FALSE(FolderAccess::canList(locked));
        // Gives the owner access again so that removing the temporary folder can enter this one.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(FolderAccessTest, AcquireAllTriesEveryFolderAndAnswersForAll)
{
    const QString missing = env.home() + "/missing";
    // The missing folder comes before `empty`, so finding `empty` held afterwards shows that a
    // failure does not stop the walk.
    EXPECT_FALSE(FolderAccess::acquireAll(env.home() + "/project", {missing, env.home() + "/empty"}));
    EXPECT_TRUE(FolderAccess::isHeld(env.home() + "/project"));
    EXPECT_TRUE(FolderAccess::isHeld(missing)); // recorded even though it cannot be listed
    EXPECT_TRUE(FolderAccess::isHeld(env.home() + "/empty"));
    // `missing` is still in the table here, yet the answer is true: it covers just the folders
    // passed to this call.
    EXPECT_TRUE(FolderAccess::acquireAll(env.home() + "/project", {env.home() + "/empty"}));
}

TEST_F(FolderAccessTest, ReleaseEmptiesTheTableAndLaterOpensStartAfresh)
{
    FolderAccess::release(); // empty table: nothing happens
    EXPECT_EQ(FolderAccess::heldCount(), 0);
    FolderAccess::acquire(env.home() + "/project");
    FolderAccess::acquire(env.home() + "/empty");
    EXPECT_EQ(FolderAccess::heldCount(), 2);
    FolderAccess::release();
    EXPECT_EQ(FolderAccess::heldCount(), 0);
    FolderAccess::acquire(env.home() + "/project");
    EXPECT_EQ(FolderAccess::heldCount(), 1);
}

TEST_F(FolderAccessTest, SafeFromManyThreadsAtOnce)
{
    const QString folder = env.home() + "/project";
    QList<QThread*> threads;
    for (int i = 0; i < 8; ++i) {
        threads << QThread::create([folder, i] {
            for (int n = 0; n < 200; ++n) {
                FolderAccess::acquire(n % 2 ? folder : folder + "/");
                FolderAccess::acquireAll(folder, {folder + QStringLiteral("/../empty")});
                // Only the first thread releases, after its acquires at n = 0, 50, 100 and 150, so
                // the table is emptied four times while other threads may be filling it.
                if (i == 0 && n % 50 == 0)
                    FolderAccess::release();
            }
        });
        threads.last()->start();
    }
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    // All spellings used above reduce to `project` or `empty`, so a third entry would mean that
    // one folder was entered twice.
    EXPECT_LE(FolderAccess::heldCount(), 2);
}
