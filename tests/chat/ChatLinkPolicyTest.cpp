// Which addresses from agent text open at once and which are shown to the user first.
#include "chat/ChatLinkPolicy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace qv;

TEST(ChatLinkPolicy, OpensWebMailAndExistingMediaFilesAndAsksForTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("shot.png"));
    QFile(image).open(QIODevice::WriteOnly);
    const QString script = dir.filePath(QStringLiteral("run.sh"));
    QFile(script).open(QIODevice::WriteOnly);
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const struct {
        QString url;
        ChatLinkAction action;
    } cases[] = {
        {QStringLiteral("https://example.com/a"), ChatLinkAction::openNow},
        {QStringLiteral("http://example.com"), ChatLinkAction::openNow},
        {QStringLiteral("mailto:someone@example.com"), ChatLinkAction::openNow},
        {QUrl::fromLocalFile(image).toString(), ChatLinkAction::openNow},
        {QUrl::fromLocalFile(script).toString(), ChatLinkAction::askFirst},
        {QUrl::fromLocalFile(fifo).toString(), ChatLinkAction::askFirst},
        {QUrl::fromLocalFile(folder).toString(), ChatLinkAction::askFirst},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png"))).toString(), ChatLinkAction::askFirst},
        {QStringLiteral("file://server/share/x.png"), ChatLinkAction::askFirst},
        {QStringLiteral("smb://server/share/x.png"), ChatLinkAction::askFirst},
        {QStringLiteral("javascript:alert(1)"), ChatLinkAction::askFirst},
        {QStringLiteral("quorvantel://open?x=1"), ChatLinkAction::askFirst},
        {QStringLiteral("https:///nohost"), ChatLinkAction::askFirst},
        {QStringLiteral("relative/page.html"), ChatLinkAction::askFirst},
        {QString(), ChatLinkAction::askFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(chatLinkAction(QUrl(c.url)), c.action);
    }
}

} // namespace
