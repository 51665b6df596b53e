#include "account/AuthAPI.h"
#include "account/AuthEnvironment.h"
#include "base/BundleSettings.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

BundleSettings bundle(const char* json)
{
    return BundleSettings::fromJson(QByteArray(json));
}

} // namespace

TEST(AuthEnvironment, BundleAddressesAreTakenOnlyWhenSafe)
{
    struct Case {
        const char* value;
        bool accepted;
    };
    const Case cases[] = {
        {"https://api.example.com", true},
        {"https://api.example.com:8443/v1", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:3000", true},
        {"http://[::1]:9000", true},
        {"http://api.example.com", false}, // plain http off this computer
        {"http://127.0.0.1.evil.com", false},
        {"ftp://api.example.com", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const QByteArray json = QByteArray("{\"QVOneAPIURL\": \"") + c.value + "\"}";
        const AuthEnvironment env = AuthEnvironment::fromBundle(BundleSettings::fromJson(json));
        if (c.accepted)
            EXPECT_EQ(env.apiURL, QUrl(QString::fromUtf8(c.value))) << c.value;
        else
            EXPECT_EQ(env.apiURL, AuthEnvironment::defaultAPIURL()) << c.value;
        EXPECT_EQ(env.webURL, AuthEnvironment::defaultWebURL());
    }
    // A value that is not text is no address.
    EXPECT_EQ(AuthEnvironment::fromBundle(bundle(R"({"QVOneWebURL": 42})")).webURL, AuthEnvironment::defaultWebURL());
}

TEST(AuthEnvironment, SummaryNamesHostAndPortOfEachAddress)
{
    AuthEnvironment env{QUrl(QStringLiteral("http://127.0.0.1:8080/api")), QUrl(QStringLiteral("https://quorvantel.one/app"))};
    EXPECT_EQ(env.displaySummary(), QStringLiteral("api 127.0.0.1:8080 \u00B7 web quorvantel.one"));
    // An address without a host shows whole.
    env.webURL = QUrl(QStringLiteral("file:///srv/web"));
    EXPECT_EQ(env.displaySummary(), QStringLiteral("api 127.0.0.1:8080 \u00B7 web file:///srv/web"));
}

TEST(AuthAPI, VersionComesFromTheBundleWhenItIsText)
{
    EXPECT_EQ(AuthAPI::appVersion(bundle(R"({"CFBundleShortVersionString": "2.4.1"})")), QStringLiteral("2.4.1"));
    EXPECT_EQ(AuthAPI::appVersion(bundle(R"({"CFBundleShortVersionString": 7})")), QStringLiteral("0.1.0"));
    EXPECT_EQ(AuthAPI::appVersion(bundle("{}")), QStringLiteral("0.1.0"));
}
