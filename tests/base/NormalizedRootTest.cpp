// The one spelling of a folder: home expanded, links resolved as far as the path exists,
// the missing rest kept, dot components gone.
#include "base/NormalizedRoot.h"

#include "app/HomeOverride.h"
#include "app/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qv;

TEST(NormalizedRoot, ResolvesTheExistingPrefixAndKeepsTheMissingRest)
{
    HomeOverride home;
    const QString root = home.root();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/real/data")));
    // The data folder reached through a linked parent, as when ~/.local is a link.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), home.home() + QStringLiteral("/linked")));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop-b"), root + QStringLiteral("/loop-a")));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop-a"), root + QStringLiteral("/loop-b")));
    const QString real = QDir(root).canonicalPath() + QStringLiteral("/real");
    const QString canonicalRoot = QDir(root).canonicalPath();

    const struct {
        QString given;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("//"), QStringLiteral("/")},
        {QStringLiteral("~"), QDir(home.home()).canonicalPath()},
        {QStringLiteral("~/linked/data"), real + QStringLiteral("/data")},
        {QStringLiteral("~/linked/data/"), real + QStringLiteral("/data")},
        {QStringLiteral("~/linked/./data//"), real + QStringLiteral("/data")},
        // A folder that does not exist yet keeps its name under the resolved parent.
        {QStringLiteral("~/linked/data/not/yet"), real + QStringLiteral("/data/not/yet")},
        // ".." after a link climbs from where the link leads.
        {QStringLiteral("~/linked/data/.."), real},
        // ... as realpath(3) does, so this names <root>/linked, which does not exist.
        {home.home() + QStringLiteral("/linked/../linked/data"), canonicalRoot + QStringLiteral("/linked/data")},
        // ".." in the missing part climbs lexically, and back onto the disk.
        {QStringLiteral("~/linked/missing/../data"), real + QStringLiteral("/data")},
        {QStringLiteral("/../../") + root.mid(1) + QStringLiteral("/real"), real},
        // A link loop ends the resolving; nothing hangs.
        {root + QStringLiteral("/loop-a/x"), canonicalRoot + QStringLiteral("/loop-a/x")},
        // A NUL cannot reach realpath(3) and cut the path short.
        {root + QStringLiteral("/real") + QChar(0) + QStringLiteral("x/data"),
         canonicalRoot + QStringLiteral("/real") + QChar(0) + QStringLiteral("x/data")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedRoot(c.given).toStdString(), c.expected.toStdString()) << qPrintable(c.given);
        EXPECT_EQ(normalizedRoot(normalizedRoot(c.given)).toStdString(), c.expected.toStdString()) << "twice";
    }
}

TEST(NormalizedRoot, TakesARelativePathAgainstTheWorkingDirectory)
{
    EXPECT_EQ(normalizedRoot(QStringLiteral("no-such-folder-here/x")),
              QDir(QDir::currentPath()).canonicalPath() + QStringLiteral("/no-such-folder-here/x"));
}
