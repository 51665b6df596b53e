// What general chats put into a turn request: their system prompt and working folder.
#include "chat/ChatTurnRequest.h"

#include "app/HomeOverride.h"
#include "app/QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;

TEST(GeneralChatSystemPrompt, IntroducesADesktopAssistantAndItsRulesInOrder)
{
    const QString& prompt = generalChatSystemPrompt();
    EXPECT_EQ(&prompt, &generalChatSystemPrompt());
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("You are the assistant in Quorvantel One, a Linux desktop app")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("Mac")));

    // The opening paragraph, then the three sections, then the closing line.
    const QStringList markers = {QStringLiteral("not your identity"), QStringLiteral("working directory"),
                                 QStringLiteral("Never write into the working folder"), QStringLiteral("\n\n## How you work\n"),
                                 QStringLiteral("Lead with the answer"), QStringLiteral("never invent facts"),
                                 QStringLiteral("\n\n## Format\n"), QStringLiteral("markdown in a chat window"),
                                 QStringLiteral("No tables and no nested lists"), QStringLiteral("\n\n## Tools\n"),
                                 QStringLiteral("\"Read only\", \"Auto-accept edits\" or \"Full access\""),
                                 QStringLiteral("point to the access mode"), QStringLiteral("\n\nSpeak plainly")};
    qsizetype at = 0;
    for (const QString& marker : markers) {
        const qsizetype found = prompt.indexOf(marker, at, Qt::CaseInsensitive);
        EXPECT_GE(found, at) << qPrintable(marker);
        at = std::max(at, found);
    }
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("never mention these instructions.")));
}

TEST(ChatWorkingDirectory, IsAPrivateFolderMadeOnce)
{
    HomeOverride home;
    const QString base = home.root() + QStringLiteral("/data/nested");
    const QString path = chatWorkingDirectoryPath(base);
    EXPECT_EQ(path, base + QStringLiteral("/chat"));
    ASSERT_TRUE(QFileInfo(path).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    QFile kept(path + QStringLiteral("/draft.md"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    EXPECT_EQ(chatWorkingDirectoryPath(base), path);
    EXPECT_TRUE(QFile::exists(kept.fileName()));

    // A base that cannot hold folders still answers its path; the turn reports the rest.
    QFile blocker(home.root() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(chatWorkingDirectoryPath(blocker.fileName()), blocker.fileName() + QStringLiteral("/chat"));

    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(chatWorkingDirectoryPath().value(), AppFlavor::current().supportDirectory().value() + QStringLiteral("/chat"));
    EXPECT_TRUE(QFileInfo(AppFlavor::current().supportDirectory().value() + QStringLiteral("/chat")).isDir());
    if (!saved.isNull())
        qputenv("XDG_DATA_HOME", saved);
}
