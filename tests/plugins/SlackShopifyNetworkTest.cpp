// Slack and Shopify over real TLS through the pinned client: Slack's API host is a loopback
// name, and the shop is reached under its own name through a local CONNECT proxy. Both trust
// the test CA only.
#include "plugins/vendors/ShopifyPlugin.h"
#include "plugins/vendors/SlackPlugin.h"

#include "support/EventLoopWait.h"
#include "support/StderrCapture.h"
#include "support/TestHTTPSHost.h"

#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;
using qv::test::HTTPSHost;
using qv::test::TestTLS;
using qv::test::waitFor;

namespace {

const QString kSlackToken = u"xoxb-2222-3333-secretsecret"_s;
const QString kShopToken = u"shpat_topsecret0123"_s;

// An HTTP proxy that only tunnels: each CONNECT is recorded and joined to the one server it
// stands in for, whatever host it names.
class TunnelProxy {
public:
    explicit TunnelProxy(quint16 target)
    {
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this, target] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) {
                auto* upstream = new QTcpSocket(client);
                auto head = std::make_shared<QByteArray>();
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, head, target] {
                    if (upstream->state() == QAbstractSocket::ConnectedState) {
                        upstream->write(client->readAll());
                        return;
                    }
                    head->append(client->readAll());
                    const qsizetype end = head->indexOf("\r\n\r\n");
                    if (end < 0 || upstream->state() != QAbstractSocket::UnconnectedState)
                        return;
                    connects.append(head->left(head->indexOf("\r\n")));
                    const QByteArray early = head->mid(end + 4);
                    QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, early] {
                        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                        if (!early.isEmpty())
                            upstream->write(early);
                    });
                    QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
                    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
                    upstream->connectToHost(QHostAddress::LocalHost, target);
                });
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    quint16 port() const { return m_server.serverPort(); }

    QList<QByteArray> connects;

private:
    QTcpServer m_server;
};

PinnedHttpConfiguration trustingTestCA()
{
    PinnedHttpConfiguration configuration;
    configuration.extraCACertificates = {TestTLS::shared().ca};
    return configuration;
}

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every category speaks, so a token written to any log line would be caught.
        QLoggingCategory::setFilterRules(u"*.debug=true"_s);
        m_capture = std::make_unique<test::StderrCapture>(m_dir.filePath(u"stderr.log"_s));
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    // What was logged while the test ran.
    QByteArray logged() { return m_capture->finish(); }

    QTemporaryDir m_dir;
    std::unique_ptr<test::StderrCapture> m_capture;
};

} // namespace

TEST_F(NetworkTest, SlackOverTLSToALoopbackAPIHost)
{
    HTTPSHost slack;
    QList<QByteArray> heads;
    slack.handler = [&](const QByteArray&, const QString& path, const QByteArray& head, const QByteArray&) -> HTTPSHost::Answer {
        heads.append(head);
        if (path == "/api/users.list"_L1)
            return {302, "Location: https://127.0.0.1:" + QByteArray::number(slack.port()) + "/api/users.list\r\n", {}};
        return {200, "Set-Cookie: session=abc; Path=/\r\nContent-Type: application/json\r\n",
                R"({"ok":true,"team":"Acme","user":"qbot","team_id":"T1"})"};
    };
    SlackSettings settings;
    settings.apiHost = u"localhost"_s;
    settings.apiPort = slack.port();
    settings.wwwHost = u"www.slack.test"_s;
    settings.appHost = u"apps.slack.test"_s;
    settings.botTokenPrefix = u"xoxb-"_s;
    settings.userTokenPrefix = u"xoxp-"_s;
    const SlackClient client{settings, std::make_shared<PinnedPluginTransport>(settings.policy(), trustingTestCA())};

    SlackConnector connector(client);
    std::optional<Expected<PluginAccount, PluginConnectionError>> account;
    connector.check(u" "_s + kSlackToken + u"\n"_s, [&](auto result) { account = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return account.has_value(); }));
    ASSERT_TRUE(*account) << account->error().description().toStdString();
    EXPECT_EQ(account->value(), (PluginAccount{u"Acme"_s, u"qbot \u00B7 T1"_s}));

    // A second call carries no cookie from the first answer; a redirect to another host is not followed.
    SlackRESTPlugin plugin(kSlackToken, client);
    std::optional<Expected<MCPCallToolResult, PluginCallFailure>> result;
    plugin.callTool(u"slack_users_list"_s, std::nullopt, [&](auto answer) { result = std::move(answer); });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    EXPECT_EQ(result->value(), MCPCallToolResult::text(u"Slack returned HTTP 302. Try again in a moment."_s, true));
    ASSERT_EQ(heads.size(), 2);
    EXPECT_TRUE(heads[0].startsWith("POST /api/auth.test "));
    EXPECT_EQ(test::headerOf(heads[0], "Authorization"), "Bearer " + kSlackToken.toUtf8());
    EXPECT_EQ(test::headerOf(heads[1], "Cookie"), QByteArray());
    EXPECT_FALSE(logged().contains(kSlackToken.toUtf8()));
}

TEST_F(NetworkTest, ShopifyReachesTheShopByNameThroughAProxy)
{
    const TestTLS::Server certificate = TestTLS::serverFor("acme.myshopify.com");
    HTTPSHost shop(certificate.certificate, certificate.key);
    QList<QByteArray> heads;
    shop.handler = [&](const QByteArray&, const QString& path, const QByteArray& head, const QByteArray& body) -> HTTPSHost::Answer {
        heads.append(head);
        if (body.contains("QuorvantelProducts"))
            return {301, "Location: https://evil.example/admin/api/2026-07/graphql.json\r\n", {}};
        EXPECT_EQ(path, u"/admin/api/2026-07/graphql.json"_s);
        return {200, "Set-Cookie: shop=1\r\n", R"({"data":{"shop":{"name":"Acme Goods"}}})"};
    };
    TunnelProxy proxy(shop.port());
    PinnedHttpConfiguration configuration = trustingTestCA();
    configuration.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port());
    const ShopifySettings settings{u".myshopify.com"_s, u"shpat_"_s};
    const ShopifyClient client = ShopifyClient::standard(settings, configuration);

    ShopifyConnector connector(client);
    std::optional<Expected<PluginAccount, PluginConnectionError>> account;
    connector.check(u"acme.myshopify.com:"_s + kShopToken, [&](auto result) { account = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return account.has_value(); }));
    ASSERT_TRUE(*account) << account->error().description().toStdString();
    EXPECT_EQ(account->value(), (PluginAccount{u"acme.myshopify.com"_s, u"Acme Goods"_s}));
    ASSERT_FALSE(proxy.connects.isEmpty());
    EXPECT_EQ(proxy.connects.first(), "CONNECT acme.myshopify.com:443 HTTP/1.1");

    // The redirect off the shop is not followed: the answer is the redirect itself.
    ShopifyRESTPlugin plugin(*ShopifyCredentials::parse(u"acme.myshopify.com:"_s + kShopToken, settings), client);
    std::optional<Expected<MCPCallToolResult, PluginCallFailure>> result;
    plugin.callTool(u"shopify_list_products"_s, std::nullopt, [&](auto answer) { result = std::move(answer); });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    EXPECT_TRUE(result->value().isError.value_or(false));
    for (const QByteArray& line : proxy.connects)
        EXPECT_TRUE(line.startsWith("CONNECT acme.myshopify.com:443 ")) << line.toStdString();
    ASSERT_EQ(heads.size(), 2);
    EXPECT_EQ(test::headerOf(heads[0], "X-Shopify-Access-Token"), kShopToken.toUtf8());
    EXPECT_EQ(test::headerOf(heads[1], "Cookie"), QByteArray());
    EXPECT_FALSE(logged().contains(kShopToken.toUtf8()));
}
