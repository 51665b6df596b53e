#include "base/PrivateRuntimeFolder.h"

#include "support/FileFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace qv;

using qv::test::modeOf;

TEST(PrivateRuntimeFolder, MadePrivateUnderTheRuntimeDir)
{
    QTemporaryDir root;
    const QString runtime = root.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    const auto folder = PrivateRuntimeFolder::resolve(runtime, root.filePath(QStringLiteral("data")));
    ASSERT_TRUE(folder) << folder.error().toStdString();
    EXPECT_EQ(*folder, runtime + QStringLiteral("/quorvantel-one"));
    EXPECT_EQ(modeOf(*folder), 0700u);
    EXPECT_FALSE(QDir(root.filePath(QStringLiteral("data"))).exists()); // no fallback made
}

TEST(PrivateRuntimeFolder, FallsBackWhenTheFolderIsNotPrivate)
{
    struct Case {
        const char* what;
        std::function<void(const QString& runtime)> spoil;
    };
    const Case cases[] = {
        {"no runtime dir", nullptr},
        {"open to others", [](const QString& runtime) {
             QDir().mkpath(runtime + QStringLiteral("/quorvantel-one"));
             ::chmod(QFile::encodeName(runtime + QStringLiteral("/quorvantel-one")).constData(), 0755);
         }},
        {"a link to somewhere else", [](const QString& runtime) {
             QDir().mkpath(runtime + QStringLiteral("/elsewhere"));
             ::chmod(QFile::encodeName(runtime + QStringLiteral("/elsewhere")).constData(), 0700);
             QFile::link(runtime + QStringLiteral("/elsewhere"), runtime + QStringLiteral("/quorvantel-one"));
         }},
        {"a file in the way", [](const QString& runtime) {
             QFile f(runtime + QStringLiteral("/quorvantel-one"));
             f.open(QIODevice::WriteOnly);
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        const QString runtime = root.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        if (c.spoil)
            c.spoil(runtime);
        const QString data = root.filePath(QStringLiteral("data/QuorvantelOne-Dev"));
        const auto folder = PrivateRuntimeFolder::resolve(c.spoil ? runtime : QString(), data);
        ASSERT_TRUE(folder) << c.what << ": " << folder.error().toStdString();
        EXPECT_EQ(*folder, data + QStringLiteral("/tmp")) << c.what;
        EXPECT_EQ(modeOf(*folder), 0700u) << c.what;
        EXPECT_EQ(modeOf(data), 0700u) << c.what;
    }
}
