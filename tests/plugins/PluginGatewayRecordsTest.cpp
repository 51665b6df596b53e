// The gateway's small records: the lease, credentials, errors and the injectable clock.
#include "plugins/PluginGatewayCredential.h"
#include "plugins/PluginGatewayError.h"
#include "plugins/PluginGatewayLaunch.h"
#include "plugins/PluginGatewayTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace qv {
namespace {

PluginGatewayLaunch launch(const QString& endpoint, const QString& token = QStringLiteral("t"))
{
    return PluginGatewayLaunch{QUuid::fromString(QStringLiteral("{6f1c2a9e-0000-4000-8000-000000000001}")), QUrl(endpoint), token};
}

TEST(PluginGatewayLaunch, AgentEndpointReplacesOnlyThePath)
{
    const struct {
        const char* endpoint;
        const char* agent;
    } cases[] = {
        {"http://127.0.0.1:49152/mcp", "http://127.0.0.1:49152/agent"},
        {"http://127.0.0.1:49152/mcp?x=1&y=%20", "http://127.0.0.1:49152/agent?x=1&y=%20"},
        {"http://127.0.0.1:49152/mcp#frag", "http://127.0.0.1:49152/agent#frag"},
        {"https://[::1]:8443/deep/mcp/", "https://[::1]:8443/agent"},
        {"http://localhost", "http://localhost/agent"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launch(QString::fromLatin1(c.endpoint)).agentEndpoint(), QUrl(QString::fromLatin1(c.agent))) << c.endpoint;
    // Nothing to take apart: the endpoint comes back as it was.
    for (const char* odd : {"", "mcp", "/mcp", "mailto:someone"})
        EXPECT_EQ(launch(QString::fromLatin1(odd)).agentEndpoint(), QUrl(QString::fromLatin1(odd))) << odd;
}

TEST(PluginGatewayLaunch, EqualOnlyWhenAllThreeFieldsAre)
{
    EXPECT_EQ(launch("http://127.0.0.1:1/mcp"), launch("http://127.0.0.1:1/mcp"));
    EXPECT_NE(launch("http://127.0.0.1:1/mcp", "a"), launch("http://127.0.0.1:1/mcp", "b"));
    EXPECT_NE(launch("http://127.0.0.1:1/mcp"), launch("http://127.0.0.1:2/mcp"));
    PluginGatewayLaunch other = launch("http://127.0.0.1:1/mcp");
    other.sessionID = QUuid::createUuid();
    EXPECT_NE(other, launch("http://127.0.0.1:1/mcp"));
}

TEST(PluginGatewayError, DescriptionsAreTheSentencesUsersSee)
{
    EXPECT_EQ(PluginGatewayError::unavailable(QStringLiteral("Slack is down.")).description(), QStringLiteral("Slack is down."));
    EXPECT_EQ(PluginGatewayError::denied(QStringLiteral("Blocked.")).description(), QStringLiteral("Blocked."));
    EXPECT_EQ(PluginGatewayError::unavailable(QString()).description(), QString());
    EXPECT_EQ(PluginGatewayError::denied(QString()).description(), QString());
    EXPECT_EQ(PluginGatewayError::noConnectedPlugins().description(),
              QStringLiteral("None of this agent's enabled plugins are connected. Connect them on the Plugins screen."));
    EXPECT_EQ(PluginGatewayError::unauthorized().description(), QStringLiteral("This plugin session is missing, expired, or revoked."));
    EXPECT_NE(PluginGatewayError::denied("a"), PluginGatewayError::unavailable("a"));
}

TEST(PluginGatewayCredential, EqualityComparesKindAndBearerSecret)
{
    using C = PluginGatewayCredential;
    const std::vector<C> all = {C::bearer(QString()), C::bearer("sk_1"), C::oauthMCP(), C::oauthGoogle(),
                                C::oauthMeta(), C::oauthIntuit(), C::loopback()};
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = 0; j < all.size(); ++j)
            EXPECT_EQ(all[i] == all[j], i == j) << i << " vs " << j;
    }
    EXPECT_EQ(C::bearer("sk_1"), C::bearer("sk_1"));
    EXPECT_EQ(C::oauthGoogle().secret(), QString());
}

TEST(PluginGatewayTime, InjectedFunctionsAreTheOnlyClock)
{
    const QDateTime fixed = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    std::vector<double> asked;
    int cancelled = 0;
    PluginGatewayTime time([&] { return fixed; },
                           [&](double seconds, std::function<void()> wake) -> std::function<void()> {
                               asked.push_back(seconds);
                               wake();
                               return [&] { ++cancelled; };
                           });
    EXPECT_EQ(time.now(), fixed);
    bool woke = false;
    time.sleep(900, [&] { woke = true; })();
    EXPECT_TRUE(woke);
    EXPECT_EQ(asked, std::vector<double>{900});
    EXPECT_EQ(cancelled, 1);
}

TEST(PluginGatewayTime, SecondsBecomeWholeMillisecondsOnTheSleepUnderneath)
{
    std::vector<qint64> delays;
    const ContinuousSleep recording = [&](std::chrono::milliseconds delay, std::function<void()>) {
        delays.push_back(delay.count());
        return std::function<void()>([] {});
    };
    const PluginGatewayTime::Sleep sleep = PluginGatewayTime::sleepOver(recording);
    for (double seconds : {900.0, 0.0004, 1.0005, -3.0, std::nan(""), 1e300})
        sleep(seconds, [] {});
    EXPECT_EQ(delays, (std::vector<qint64>{900'000, 1, 1001, 0, 0, qint64(1e15)}));
}

TEST(PluginGatewayTime, LiveSleepWakesOnThisThreadAndCancels)
{
    const PluginGatewayTime live = PluginGatewayTime::live();
    EXPECT_LE(std::abs(live.now().secsTo(QDateTime::currentDateTimeUtc())), 1);
    EXPECT_EQ(live.now().timeSpec(), Qt::UTC);

    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    bool woke = false;
    bool cancelledWoke = false;
    live.sleep(0.05, [&] {
        woke = true;
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        loop.quit();
    });
    live.sleep(0.01, [&] { cancelledWoke = true; })();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(woke);
    EXPECT_GE(elapsed.elapsed(), 45);
    EXPECT_FALSE(cancelledWoke);
}

} // namespace
} // namespace qv
