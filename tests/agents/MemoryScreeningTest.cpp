#include "agents/MemoryScreening.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kUUID = QStringLiteral("3f2a9c4e-1b7d-4e8f-9a0b-6c5d4e3f2a1b");

struct Detection {
    const char* what;
    QString secret;
    QString nearMiss;
};

TEST(MemoryScreeningTest, EachDetectorFindsItsKindAndPassesANearMiss)
{
    const QList<Detection> table{
        {"secret key", QStringLiteral("use sk-abcDEF12 for the bot"), QStringLiteral("use sk-abcDEF1 for the bot")},
        {"secret key inside a word", QStringLiteral("key=sk-proj_Ab12-xyz"), QStringLiteral("a risk-assessment template")},
        {"model vendor key", QStringLiteral("sk-ant-api03-Zx9_Yw8-Vu7"), QStringLiteral("desk-ant-api03-Zx9_Yw8-Vu7")},
        {"GitHub token", QStringLiteral("ghp_") + QString(20, QLatin1Char('a')),
         QStringLiteral("ghp_") + QString(19, QLatin1Char('a')) + QStringLiteral("-")},
        {"Slack token", QStringLiteral("xoxb-1234567890"), QStringLiteral("xoxc-1234567890 and xoxb-123456789")},
        {"Slack user token", QStringLiteral("(xoxp-12-34-56-ab)"), QStringLiteral("XOXP-12-34-56-ab")},
        {"vidIQ key", QStringLiteral("vidiq_AbC-123_xyz9"), QStringLiteral("vidiq_AbC-123_x and advidiq_AbC-123_xyz9")},
        {"fal key", kUUID + QStringLiteral(":") + kUUID.toUpper(), kUUID + QStringLiteral(": ") + kUUID},
        {"labelled fal key", QStringLiteral("FAL-KEY = a1b2c3d4"), QStringLiteral("fal key: a1b2c3d")},
        {"private key", QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn"),
         QStringLiteral("-----BEGIN PUBLIC KEY-----\nMIIB")},
        {"bare private key", QStringLiteral("-----BEGIN PRIVATE KEY-----"), QStringLiteral("----BEGIN PRIVATE KEY-----")},
        {"labelled password", QStringLiteral("Password:hunter2!"), QStringLiteral("password: short")},
        {"labelled api key", QStringLiteral("API-KEY= 0123456789"), QStringLiteral("the api key is rotated monthly")},
        {"labelled bearer", QStringLiteral("bearer = eyJhbGciOi"), QStringLiteral("Authorization: Bearer eyJhbGciOi")},
        {"labelled token", QStringLiteral("token  :  abcdefgh"), QStringLiteral("tokens: 12345678 per call")},
        {"labelled secret", QStringLiteral("client_secret=Zm9vYmFy"), QStringLiteral("secret: a b c d e f g h")},
    };
    for (const Detection& d : table) {
        EXPECT_EQ(screenMemoryText(d.secret), kScreenedSecretText) << d.what;
        EXPECT_EQ(screenMemoryText(d.nearMiss), std::nullopt) << d.what;
    }
}

// A lone surrogate makes regular expressions give up on the whole text; it must not carry a
// key past the detectors.
TEST(MemoryScreeningTest, ALoneSurrogateHidesNothing)
{
    for (const QChar stray : {QChar(0xD800), QChar(0xDFFF)}) {
        EXPECT_EQ(screenMemoryText(QStringLiteral("password: hunter2hunter2") + stray), kScreenedSecretText);
        EXPECT_EQ(screenMemoryText(QString(stray) + QStringLiteral("ghp_abcdefghijklmnopqrstuvwxyz")), kScreenedSecretText);
        EXPECT_EQ(screenMemoryText(QStringLiteral("plain ") + stray), std::nullopt);
    }
}

TEST(MemoryScreeningTest, LengthIsCountedInCharacters)
{
    const QString accented = QStringLiteral("e\u0301\u0323"); // one character, three code units
    EXPECT_EQ(screenMemoryText(accented.repeated(24000)), std::nullopt);
    EXPECT_EQ(screenMemoryText(accented.repeated(24001)), kScreenedTooLongText);
    EXPECT_EQ(screenMemoryText(QString(24000, QLatin1Char('a'))), std::nullopt);
    EXPECT_EQ(screenMemoryText(QString(24001, QLatin1Char('a'))), kScreenedTooLongText);
    // Too long wins over a secret inside.
    EXPECT_EQ(screenMemoryText(QStringLiteral("password=hunter2hunter2 ") + QString(2 << 20, QLatin1Char('a'))),
              kScreenedTooLongText);
    EXPECT_EQ(screenMemoryText(QString()), std::nullopt);
}

} // namespace
