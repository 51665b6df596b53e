#include "base/FileOps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

TEST(FileOps, EnsureDirectoryAndRemoveItemIfPresent)
{
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("a/b/c"));
    EXPECT_TRUE(ensureDirectory(deep));
    EXPECT_TRUE(ensureDirectory(deep)); // existing is success
    QFile f(dir.filePath(QStringLiteral("a/b/c/file")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(ensureDirectory(dir.filePath(QStringLiteral("a/b/c/file/sub"))));

    EXPECT_TRUE(removeItemIfPresent(dir.filePath(QStringLiteral("nothing-here"))));
    EXPECT_TRUE(removeItemIfPresent(dir.filePath(QStringLiteral("a/b/c/file"))));
    EXPECT_TRUE(removeItemIfPresent(dir.filePath(QStringLiteral("a"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a"))));
}
