#include "account/AuthAPI.h"
#include "account/AuthEnvironment.h"
#include "base/AppFlavor.h"
#include "base/BundleSettings.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

BundleSettings bundle(const char* json)
{
    return BundleSettings::fromJson(QByteArray(json));
}

} // namespace

TEST(AuthEnvironment, AcceptsHttpsAnywhereAndPlainHttpOnlyToThisComputer)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"https://api.example.com", true},
        {"https://api.example.com:8443/v1", true},
        {"HTTPS://Host", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:3000", true},
        {"http://LOCALHOST", true},
        {"http://[::1]:8080", true},
        {"http://api.example.com", false}, // plain http off this computer
        {"http://127.0.0.1.evil.com", false},
        {"http://127.0.0.1@evil.example", false}, // the loopback address is only a user name
        {"http://127.0.0.2", false},
        {"ftp://api.example.com", false},
        {"file:///x", false},
        {"example.com", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::optional<QUrl> url = AuthEnvironment::acceptedURL(text);
        EXPECT_EQ(url.has_value(), c.accepted) << c.text;
        if (url)
            EXPECT_EQ(*url, QUrl(text)) << "used as written: " << c.text;
    }
}

TEST(AuthEnvironment, EachBundleAddressFallsBackOnItsOwn)
{
    const AuthEnvironment& builtIn = AuthEnvironment::defaultEnvironment();
    EXPECT_EQ(builtIn.apiBaseURL.scheme(), QStringLiteral("https"));
    EXPECT_FALSE(builtIn.webURL.host().isEmpty());

    AuthEnvironment env = AuthEnvironment::fromBundle(
        bundle(R"({"QVOneAPIURL": "http://api.example.com", "QVOneWebURL": "http://localhost:3000"})"));
    EXPECT_EQ(env.apiBaseURL, builtIn.apiBaseURL);
    EXPECT_EQ(env.webURL, QUrl(QStringLiteral("http://localhost:3000")));

    env = AuthEnvironment::fromBundle(bundle(R"({"QVOneAPIURL": "HTTP://LOCALHOST:9/api", "QVOneWebURL": 42})"));
    EXPECT_EQ(env.apiBaseURL, QUrl(QStringLiteral("HTTP://LOCALHOST:9/api")));
    EXPECT_EQ(env.webURL, builtIn.webURL);
    EXPECT_EQ(AuthEnvironment::fromBundle(bundle("{}")), builtIn);
}

TEST(AuthEnvironment, SummaryNamesHostAndOnlyAGivenPort)
{
    AuthEnvironment env{QUrl(QStringLiteral("http://127.0.0.1:8080/api")), QUrl(QStringLiteral("https://quorvantel.one/app"))};
    EXPECT_EQ(env.displaySummary(), QStringLiteral("api 127.0.0.1:8080 \u00B7 web quorvantel.one"));
    env.webURL = QUrl(QStringLiteral("file:///srv/web"));
    EXPECT_EQ(env.displaySummary(), QStringLiteral("api 127.0.0.1:8080 \u00B7 web file:///srv/web"));
}

TEST(AuthEnvironment, SignInTargetShowsOnlyForAnotherServiceInAStandardIdentifiedBuild)
{
    const AuthEnvironment other{QUrl(QStringLiteral("http://localhost:3000")), QUrl(QStringLiteral("http://localhost:3001"))};
    EXPECT_TRUE(other.showsSignInTarget(AppFlavor::standard, true));
    EXPECT_FALSE(other.showsSignInTarget(AppFlavor::dev, true));
    EXPECT_FALSE(other.showsSignInTarget(AppFlavor::performance, true));
    EXPECT_FALSE(other.showsSignInTarget(AppFlavor::standard, false));
    EXPECT_FALSE(AuthEnvironment::defaultEnvironment().showsSignInTarget(AppFlavor::standard, true));
}

TEST(AuthAPI, IdentifiesTheAppByBundleVersion)
{
    EXPECT_EQ(AuthAPI::appVersion(bundle(R"({"CFBundleShortVersionString": "2.4.1"})")), QStringLiteral("2.4.1"));
    EXPECT_EQ(AuthAPI::appVersion(bundle(R"({"CFBundleShortVersionString": 7})")), QStringLiteral("0.1.0"));
    EXPECT_EQ(AuthAPI::appVersion(bundle("{}")), QStringLiteral("0.1.0"));
    EXPECT_EQ(AuthAPI::userAgent(), QStringLiteral("QuorvantelOne/") + AuthAPI::appVersion() + QStringLiteral(" (Linux)"));
}

TEST(AuthAPIError, DescriptionFallsBackByKind)
{
    EXPECT_EQ(AuthAPIError::http(401).errorDescription(), QStringLiteral("Quorvantel returned 401."));
    EXPECT_EQ(AuthAPIError::http(400, QStringLiteral("bad"), QStringLiteral("Nope.")).errorDescription(), QStringLiteral("Nope."));
    EXPECT_EQ(AuthAPIError::transport().errorDescription(), QStringLiteral("Couldn't reach Quorvantel."));
    EXPECT_EQ(AuthAPIError::transport(QStringLiteral("Connection refused")).errorDescription(), QStringLiteral("Connection refused"));
    const AuthAPIError decoding{AuthAPIError::Kind::decoding, 0, QStringLiteral("c"), QStringLiteral("m")};
    EXPECT_EQ(decoding.errorDescription(), QStringLiteral("Quorvantel sent something this build doesn't understand."));
    EXPECT_TRUE(AuthAPIError::http(401, QStringLiteral("a")).sameKind(AuthAPIError::http(401)));
    EXPECT_FALSE(AuthAPIError::http(401).sameKind(AuthAPIError::http(403)));
    EXPECT_FALSE(AuthAPIError::transport().sameKind(AuthAPIError::decoding()));
}
