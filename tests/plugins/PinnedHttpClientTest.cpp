// The pinned client against real loopback servers: an HTTPS server with a CA and a
// certificate made here, and a plain one.
#include "plugins/PinnedHttpClient.h"

#include "ScriptedHTTPServer.h"
#include "support/EventLoopWait.h"

#include <QSslKey>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::answer;
using qv::test::ScriptedServer;
using qv::test::TestTLS;
using qv::test::waitFor;
namespace pinned = qv::PluginPinnedHTTP;

namespace {

pinned::Policy loopbackPolicy(int port, bool allowHTTP)
{
    return pinned::Policy{{"127.0.0.1"}, {}, allowHTTP, port};
}

class PinnedHttpClientTest : public ::testing::Test {
protected:
    PinnedHttpResult run(PinnedHttpClient& client, const pinned::Policy& policy, PinnedHttpRequest request)
    {
        std::optional<PinnedHttpResult> result;
        client.send(policy, std::move(request), &m_context, [&](PinnedHttpResult r) { result = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::cancelled, "no answer"}));
    }

    QObject m_context;
};

std::unique_ptr<PinnedHttpClient> makeClient(bool trustTestCA, std::chrono::milliseconds transfer = std::chrono::seconds(30),
                                             std::chrono::milliseconds overall = std::chrono::seconds(60))
{
    PinnedHttpConfiguration config{transfer, overall, {}};
    if (trustTestCA)
        config.extraCACertificates = {TestTLS::shared().ca};
    return std::make_unique<PinnedHttpClient>(config);
}

} // namespace

TEST_F(PinnedHttpClientTest, HTTPSWithTheConfiguredCAAndNoMarkerOnTheWire)
{
    ScriptedServer server(true);
    server.script = [](const QByteArray&, QTcpSocket*) { return answer("200 OK", "X-Test: yes\r\n", "hello"); };
    const QString url = QStringLiteral("https://127.0.0.1:%1/v1/items").arg(server.port());

    auto client = makeClient(true);
    std::optional<PinnedHttpResult> result;
    PinnedHttpRequest request{"GET", url, {{"Accept", "application/json"}, {"x-quorvantel-pinned-http", pinned::encodeMarker(loopbackPolicy(server.port(), false))}}, {}};
    client->sendMarked(request, &m_context, [&](PinnedHttpResult r) { result = std::move(r); });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << result->error().message.toStdString();
    EXPECT_EQ((*result)->status, 200);
    EXPECT_EQ((*result)->body, "hello");
    EXPECT_EQ((*result)->header("x-test"), "yes");
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].startsWith("GET /v1/items HTTP/1.1\r\n"));
    EXPECT_TRUE(server.requests[0].contains("Accept: application/json"));
    EXPECT_FALSE(server.requests[0].toLower().contains("x-quorvantel-pinned-http"));

    // The same request under an explicit policy also drops a marker it carries.
    const PinnedHttpResult again = run(*client, loopbackPolicy(server.port(), false), request);
    ASSERT_TRUE(again);
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_FALSE(server.requests[1].toLower().contains("x-quorvantel-pinned-http"));

    // Without the test's CA the certificate is not trusted.
    auto untrusting = makeClient(false);
    const PinnedHttpResult refused = run(*untrusting, loopbackPolicy(server.port(), false), request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, PinnedHttpFailure::Kind::transfer);
}

TEST_F(PinnedHttpClientTest, ARedirectElsewhereComesBackAsTheRedirect)
{
    ScriptedServer server(true);
    const int port = server.port();
    server.script = [port](const QByteArray& request, QTcpSocket*) -> QByteArray {
        if (request.startsWith("GET /away "))
            return answer("302 Found", "Location: https://evil.example/steal\r\n", "moved");
        if (request.startsWith("GET /loopback-port "))
            return answer("302 Found", "Location: https://127.0.0.1:1/x\r\n", "");
        if (request.startsWith("GET /up "))
            return answer("301 Moved Permanently", "Location: /v1/../admin\r\n", "");
        if (request.startsWith("GET /hop "))
            return answer("307 Temporary Redirect", "Location: https://127.0.0.1:" + QByteArray::number(port) + "/v1/final\r\n", "");
        return answer("200 OK", "", "final");
    };
    auto client = makeClient(true);
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    pinned::Policy policy = loopbackPolicy(port, false);

    // What the server saw, by request line: a client may send an idempotent request again
    // on a fresh connection when a pooled one was closed, so counts prove nothing.
    auto pathsSeen = [&] {
        QSet<QByteArray> paths;
        for (const QByteArray& request : std::as_const(server.requests))
            paths.insert(request.split(' ').value(1));
        return paths;
    };
    const struct {
        const char* path;
        int status;
        QSet<QByteArray> paths;
    } cases[] = {
        {"/away", 302, {"/away"}},
        {"/loopback-port", 302, {"/loopback-port"}},
        {"/up", 301, {"/up"}},
        {"/hop", 200, {"/hop", "/v1/final"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.requests.clear();
        const PinnedHttpResult result = run(*client, policy, {"GET", base + QLatin1String(c.path), {}, {}});
        ASSERT_TRUE(result) << result.error().message.toStdString();
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(pathsSeen(), c.paths);
    }

    // A prefix holds for every hop too.
    policy.allowedPrefixes = {base + QStringLiteral("/hop"), base + QStringLiteral("/away")};
    server.requests.clear();
    const PinnedHttpResult pinnedHop = run(*client, policy, {"GET", base + "/hop", {}, {}});
    ASSERT_TRUE(pinnedHop);
    EXPECT_EQ(pinnedHop->status, 307);
    EXPECT_EQ(pathsSeen(), QSet<QByteArray>{"/hop"});
}

TEST_F(PinnedHttpClientTest, CookiesAreNeverSentBack)
{
    ScriptedServer server(false);
    server.script = [](const QByteArray&, QTcpSocket*) {
        return answer("200 OK", "Set-Cookie: session=secret; Path=/\r\n", "ok");
    };
    auto client = makeClient(false);
    const QString url = QStringLiteral("http://127.0.0.1:%1/a").arg(server.port());
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(run(*client, loopbackPolicy(server.port(), true), {"GET", url, {}, {}}));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_FALSE(server.requests[1].toLower().contains("cookie"));
}

TEST_F(PinnedHttpClientTest, RefusalsHappenBeforeAnyConnection)
{
    ScriptedServer server(false);
    server.script = [](const QByteArray&, QTcpSocket*) { return answer("200 OK", "", "ok"); };
    auto client = makeClient(false);
    const QString url = QStringLiteral("http://127.0.0.1:%1/a").arg(server.port());

    const struct {
        const char* name;
        PinnedHttpHeaders headers;
        QString text;
    } markers[] = {
        {"no marker", {}, {}},
        {"invalid", {{pinned::kMarkerHeader, "invalid"}}, {}},
        {"bad Base64", {{pinned::kMarkerHeader, "%%%"}}, {}},
        {"policy without its flag", {{pinned::kMarkerHeader, QByteArray(R"({"allowedHosts":["127.0.0.1"],"allowedPrefixes":[]})").toBase64()}}, {}},
        {"loopback HTTP not allowed", {{pinned::kMarkerHeader, pinned::encodeMarker(loopbackPolicy(server.port(), false))}}, pinned::kHTTPSRequiredText},
        {"another port", {{pinned::kMarkerHeader, pinned::encodeMarker(loopbackPolicy(server.port() + 1, true))}}, pinned::kUnexpectedHostText},
    };
    for (const auto& m : markers) {
        SCOPED_TRACE(m.name);
        std::optional<PinnedHttpResult> result;
        client->sendMarked({"GET", url, m.headers, {}}, &m_context, [&](PinnedHttpResult r) { result = std::move(r); });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().kind, PinnedHttpFailure::Kind::denied);
        EXPECT_EQ(result->error().gatewayError().kind(), PluginGatewayError::Kind::denied);
        if (!m.text.isEmpty())
            EXPECT_EQ(result->error().message, m.text);
    }
    EXPECT_EQ(server.connections, 0);
}

TEST_F(PinnedHttpClientTest, EachTimeoutEndsTheRequest)
{
    using namespace std::chrono_literals;
    ScriptedServer server(false);
    // "/silent" never answers; "/drip" sends its head and then one byte every 40 ms, so the
    // transfer keeps moving and only the overall limit ends it.
    server.script = [](const QByteArray& request, QTcpSocket* socket) -> QByteArray {
        if (request.startsWith("GET /drip ")) {
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(40);
            return "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        }
        return {};
    };
    const pinned::Policy policy = loopbackPolicy(server.port(), true);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    auto transferLimited = makeClient(false, 300ms, 60s);
    const PinnedHttpResult silent = run(*transferLimited, policy, {"GET", base + "/silent", {}, {}});
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().kind, PinnedHttpFailure::Kind::timedOut);
    EXPECT_EQ(silent.error().gatewayError().kind(), PluginGatewayError::Kind::unavailable);

    auto overallLimited = makeClient(false, 700ms, 1500ms);
    QElapsedTimer clock;
    clock.start();
    const PinnedHttpResult drip = run(*overallLimited, policy, {"GET", base + "/drip", {}, {}});
    ASSERT_FALSE(drip);
    EXPECT_EQ(drip.error().kind, PinnedHttpFailure::Kind::timedOut);
    // The dripping kept the transfer timer from firing: only the overall limit ended it.
    EXPECT_GE(clock.elapsed(), 1400);
}

TEST_F(PinnedHttpClientTest, ACancelledRequestReportsNothing)
{
    ScriptedServer server(false);
    server.script = [](const QByteArray&, QTcpSocket*) { return QByteArray(); };
    auto client = makeClient(false);
    bool called = false;
    const quint64 id = client->send(loopbackPolicy(server.port(), true),
                                    {"GET", QStringLiteral("http://127.0.0.1:%1/").arg(server.port()), {}, {}},
                                    &m_context, [&](PinnedHttpResult) { called = true; });
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
    client->cancel(id);
    EXPECT_FALSE(waitFor([&] { return called; }, 300));
}

TEST_F(PinnedHttpClientTest, AClientDestroyedMidRequestReportsNothing)
{
    ScriptedServer server(false);
    server.script = [](const QByteArray&, QTcpSocket*) { return QByteArray(); };
    auto client = makeClient(false);
    bool called = false;
    client->send(loopbackPolicy(server.port(), true), {"GET", QStringLiteral("http://127.0.0.1:%1/").arg(server.port()), {}, {}},
                 &m_context, [&](PinnedHttpResult) { called = true; });
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
    client.reset();
    EXPECT_FALSE(waitFor([&] { return called; }, 200));
}
