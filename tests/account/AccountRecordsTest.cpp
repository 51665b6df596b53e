#include "account/AccountRecords.h"

#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

using namespace qv;

namespace {

template <class T>
Expected<T, JSONDecodeError> decode(const char* text)
{
    return decodeRecord<T>(QByteArray(text));
}

} // namespace

TEST(AccountRecords, UsersDecodeWithDefaultsAndEitherShapeOfRoles)
{
    struct Row {
        const char* json;
        bool decodes;
        bool verified;
        QStringList roles;
    };
    const Row rows[] = {
        {R"({"id":"u","email":"e"})", true, false, {}},
        {R"({"id":"u","email":"e","emailVerified":null,"roles":null})", true, false, {}},
        {R"({"id":"u","email":"e","emailVerified":true,"roles":["a","b"],"plan":"pro"})", true, true, {"a", "b"}},
        {R"({"id":"u","email":"e","roles":[{"name":"owner","scope":1},{"name":"admin"}]})", true, false, {"owner", "admin"}},
        {R"({"id":"u","email":"e","roles":["a",{"name":"b"}]})", true, false, {}},
        {R"({"id":"u","email":"e","roles":[{"title":"b"}]})", true, false, {}},
        {R"({"id":"u","email":"e","roles":[{"name":3}]})", true, false, {}},
        {R"({"id":"u","email":"e","roles":"admin"})", true, false, {}},
        {R"({"id":"u","email":"e","roles":{"name":"admin"}})", true, false, {}},
        {R"({"email":"e"})", false, false, {}},
        {R"({"id":"u"})", false, false, {}},
        {R"({"id":1,"email":"e"})", false, false, {}},
        {R"({"id":"u","email":null})", false, false, {}},
        {R"({"id":"u","email":"e","emailVerified":"yes"})", false, false, {}},
        {R"(["u"])", false, false, {}},
    };
    for (const Row& row : rows) {
        const auto user = decode<AuthUser>(row.json);
        ASSERT_EQ(user.has_value(), row.decodes) << row.json;
        if (!user)
            continue;
        EXPECT_EQ(user->emailVerified, row.verified) << row.json;
        EXPECT_EQ(user->roles, row.roles) << row.json;
    }
    // A user that fails fails every answer that carries it.
    EXPECT_FALSE(decode<MeResponse>(R"({"user":{"id":1,"email":"e"}})"));
    EXPECT_FALSE(decode<DesktopSessionResponse>(
        R"({"success":true,"user":{"email":"e"},"tokens":{"accessToken":"a","expiresIn":1}})"));
}

TEST(AccountRecords, UsersEncodeInOrderAndRoundTrip)
{
    const auto user = decode<AuthUser>(R"({"roles":[{"name":"owner"}],"email":"e@x","id":"u\"1"})");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->encoded(), QByteArray(R"({"id":"u\"1","email":"e@x","emailVerified":false,"roles":["owner"]})"));
    EXPECT_EQ(decodeRecord<AuthUser>(user->encoded()).value(), *user);
}

TEST(AccountRecords, TokensNeedADurationAndMayLackARefreshToken)
{
    const auto tokens = decode<AuthTokens>(R"({"accessToken":"a","encryptedRefreshToken":null,"expiresIn":59.75})");
    ASSERT_TRUE(tokens);
    EXPECT_FALSE(tokens->encryptedRefreshToken);
    EXPECT_DOUBLE_EQ(tokens->expiresIn, 59.75);
    EXPECT_EQ(tokens->encoded(), QByteArray(R"({"accessToken":"a","expiresIn":59.75})"));
    EXPECT_FALSE(decode<AuthTokens>(R"({"accessToken":"a"})"));
    EXPECT_FALSE(decode<AuthTokens>(R"({"accessToken":"a","expiresIn":"60"})"));

    AuthTokens other = *tokens;
    EXPECT_EQ(other, *tokens);
    other.encryptedRefreshToken = QStringLiteral("r");
    EXPECT_NE(other, *tokens);
    EXPECT_EQ(decodeRecord<AuthTokens>(other.encoded()).value(), other);
}

TEST(AccountRecords, ExpiryDatesNeverOverflow)
{
    const QDateTime arrival = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QDateTime lastStorable(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    const std::pair<double, QDateTime> rows[] = {
        {3600.5, arrival.addMSecs(3600500)},
        {0, arrival},
        {-60, arrival.addSecs(-60)},
        {1e300, lastStorable},
        {9.3e15, lastStorable}, // seconds whose milliseconds pass 64 bits
        {-1e300, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)},
    };
    for (const auto& [expiresIn, expected] : rows) {
        const QDateTime at = AuthTokens{QStringLiteral("a"), std::nullopt, expiresIn}.expiresAt(arrival);
        EXPECT_TRUE(at.isValid()) << expiresIn;
        EXPECT_EQ(at, expected) << expiresIn;
    }
}

TEST(AccountRecords, AnswersDecodeWhatTheirCallersJudge)
{
    const auto init = decode<DesktopLoginInitResponse>(R"({"success":false,"loginSession":"ls"})");
    ASSERT_TRUE(init);
    EXPECT_FALSE(init->success);
    EXPECT_FALSE(init->expiresIn);
    EXPECT_FALSE(decode<DesktopLoginInitResponse>(R"({"success":true})"));
    EXPECT_FALSE(decode<DesktopLoginInitResponse>(R"({"success":"true","loginSession":"ls"})"));

    const auto refresh = decode<DesktopRefreshResponse>(R"({"success":false,"tokens":{"accessToken":"a","expiresIn":1}})");
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->tokens.accessToken, QStringLiteral("a"));
    EXPECT_FALSE(decode<DesktopRefreshResponse>(R"({"success":true,"tokens":null})"));
    EXPECT_FALSE(decode<MeResponse>("{}"));
    EXPECT_FALSE(decode<MeResponse>(""));
}

TEST(AccountRecords, BalancesAreWholeNumbersWithDefaults)
{
    const auto only = decode<CreditBalance>(R"({"balance":12})");
    ASSERT_TRUE(only);
    EXPECT_EQ(*only, (CreditBalance{12, 0, 0, 0, 0, 0, 0, std::nullopt}));

    const auto cycle = decode<CreditBalance>(R"({"balance":1,"cycleBalance":40,"currentCycleSpent":null})");
    ASSERT_TRUE(cycle);
    EXPECT_EQ(cycle->currentCycleGranted, 40);
    EXPECT_EQ(cycle->currentCycleSpent, 0);

    const auto full = decode<CreditBalance>(R"({"balance":-5,"cycleBalance":1,"purchasedBalance":2,"currentCycleGranted":3,
        "currentCycleSpent":4,"lifetimeGranted":9007199254740993,"lifetimeSpent":6.0,"lastGrantedAt":"soon"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (CreditBalance{-5, 1, 2, 3, 4, 9007199254740993, 6, QStringLiteral("soon")}));

    for (const char* bad : {R"({})", R"({"balance":"12"})", R"({"balance":1.5})", R"({"balance":null})",
                            R"({"balance":1e19})", R"({"balance":1,"cycleBalance":0.5})"})
        EXPECT_FALSE(decode<CreditBalance>(bad)) << bad;
}

TEST(AccountRecords, BalanceTextsFollowTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CreditBalance balance{1234567, 0, 0, 0, 0, 0, 0, std::nullopt};
    EXPECT_EQ(balance.formattedBalance(), QStringLiteral("1,234,567"));
    EXPECT_FALSE(balance.lastGrantedDisplay());

    struct Row {
        const char* text;
        std::optional<QDateTime> date;
    };
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const Row rows[] = {
        {"2026-03-04T05:06:07Z", at},
        {"2026-03-04T05:06:07.250Z", at.addMSecs(250)},
        {"2026-03-04T06:06:07.5+01:00", at.addMSecs(500)},
        {"2026-03-04T05:06:07.123456Z", at.addMSecs(123)},
        {"2026-03-04T05:06:07.Z", std::nullopt},
        {"2026-03-04 05:06:07Z", std::nullopt},
        {"2026-03-04T05:06:07", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CreditBalance::parseInternetDate(QString::fromLatin1(row.text)), row.date) << row.text;
        balance.lastGrantedAt = QString::fromLatin1(row.text);
        EXPECT_EQ(balance.lastGrantedDisplay().has_value(), row.date.has_value()) << row.text;
        if (row.date)
            EXPECT_EQ(*balance.lastGrantedDisplay(), QLocale().toString(row.date->toLocalTime(), QLocale::ShortFormat));
    }
    QLocale::setDefault(previous);
}

TEST(AccountRecords, StoredSessionsNeedAllFiveMembersAndUTCSeconds)
{
    const char* whole = R"({"user":{"id":"u","email":"e"},"accessToken":"a","accessTokenExpiresAt":"2026-01-02T03:04:05Z",
        "encryptedRefreshToken":"r","deviceFingerprint":"f","note":"kept by a newer build"})";
    const auto stored = decode<StoredCredentials>(whole);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessTokenExpiresAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(stored->encoded(),
              QByteArray(R"({"user":{"id":"u","email":"e","emailVerified":false,"roles":[]},"accessToken":"a",)"
                         R"("accessTokenExpiresAt":"2026-01-02T03:04:05Z","encryptedRefreshToken":"r","deviceFingerprint":"f"})"));
    EXPECT_EQ(decodeRecord<StoredCredentials>(stored->encoded()).value(), *stored);

    QJsonObject object = QJsonDocument::fromJson(whole).object();
    for (const char* member : {"user", "accessToken", "accessTokenExpiresAt", "encryptedRefreshToken", "deviceFingerprint"}) {
        QJsonObject without = object;
        without.remove(QLatin1String(member));
        EXPECT_FALSE(StoredCredentials::fromJSON(without)) << member;
    }
    for (const char* date : {"2026-01-02T03:04:05.000Z", "2026-01-02T04:04:05+01:00", "2026-01-02", "1767323045"}) {
        QJsonObject other = object;
        other.insert(QStringLiteral("accessTokenExpiresAt"), QString::fromLatin1(date));
        EXPECT_FALSE(StoredCredentials::fromJSON(other)) << date;
    }
}
