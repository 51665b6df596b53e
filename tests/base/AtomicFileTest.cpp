#include "support/FileFixtures.h"
#include "base/AtomicFile.h"

#include "app/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qv;
using qv::test::modeOf;
using qv::test::readAll;
using qv::test::writeFile;

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    ASSERT_TRUE(saveFileAtomically(path, "first"));
    ASSERT_TRUE(saveFileAtomically(path, "second, longer"));
    EXPECT_EQ(readAll(path), QByteArray("second, longer"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("store.json")});
}

TEST(AtomicFile, ModesFollowTheRequestAndTheUmask)
{
    QTemporaryDir dir;
    const mode_t old = ::umask(022);
    ASSERT_TRUE(saveFileAtomically(dir.filePath(QStringLiteral("a")), "x", FileMode::OwnerOnly));
    ASSERT_TRUE(saveFileAtomically(dir.filePath(QStringLiteral("b")), "x", FileMode::Default));
    ASSERT_TRUE(saveFileAtomically(dir.filePath(QStringLiteral("c")), "x", FileMode::OwnerExecutable));
    ::umask(old);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("a"))), 0600u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("b"))), 0644u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("c"))), 0700u);

    ASSERT_TRUE(ensureDirectoryPath(dir.filePath(QStringLiteral("p/q/r")), true));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("p/q/r"))), 0700u);
}

TEST(AtomicFile, FailureKeepsTheOldFile)
{
    // Root ignores folder permissions: the case runs as user nobody, in a folder of theirs.
    QTemporaryDir dir;
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), 65534, 65534), 0);
    test::Unprivileged nobody;
    if (!nobody.ok())
        GTEST_SKIP() << "root could not give up its rights";
    const QString path = dir.filePath(QStringLiteral("store.json"));
    ASSERT_TRUE(saveFileAtomically(path, "old"));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    auto r = saveFileAtomically(path, "new");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().message.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old"));
}

TEST(AtomicFile, MissingFolderAndFileInTheWayAreErrors)
{
    QTemporaryDir dir;
    EXPECT_FALSE(saveFileAtomically(dir.filePath(QStringLiteral("missing/store.json")), "x").has_value());
    ASSERT_TRUE(saveFileAtomically(dir.filePath(QStringLiteral("plain")), "x"));
    EXPECT_FALSE(ensureDirectoryPath(dir.filePath(QStringLiteral("plain")), true).has_value());
    EXPECT_FALSE(ensureDirectoryPath(dir.filePath(QStringLiteral("plain/sub")), true).has_value());
}
