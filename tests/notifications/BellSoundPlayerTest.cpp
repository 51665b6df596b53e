// The notification bell: the app's own sound loads from its resource at full volume, and a
// player without one says so once and stays silent.
#include "notifications/sound/BellSoundPlayer.h"

#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

QStringList g_storeMessages;

void collectStoreMessages(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "ai.quorvantel.one.store")
        g_storeMessages << message;
}

TEST(BellSoundPlayerTest, AMissingBellLogsOnceAndStaysSilent)
{
    QTemporaryDir empty;
    g_storeMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectStoreMessages);
    {
        BellSoundPlayer player(empty.path());
        EXPECT_EQ(player.sound(), nullptr);
        player.play();
        player.play();
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_storeMessages, QStringList{QStringLiteral("notification bell resource missing")});
}

TEST(BellSoundPlayerTest, TheAppsBellLoadsAtFullVolume)
{
    g_storeMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectStoreMessages);
    BellSoundPlayer& player = BellSoundPlayer::shared();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_storeMessages.isEmpty());
    EXPECT_EQ(&player, &BellSoundPlayer::shared());
    ASSERT_NE(player.sound(), nullptr);
    EXPECT_EQ(player.sound()->source(), QUrl(QStringLiteral("qrc:/qv/notifications/notification-bell.wav")));
    EXPECT_EQ(player.sound()->volume(), 1.0f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.sound()->status() == QSoundEffect::Ready; }, 10000))
        << "status " << int(player.sound()->status());
    // With or without an audio device, ringing twice in a row is safe.
    player.play();
    player.play();
}

} // namespace
} // namespace qv
