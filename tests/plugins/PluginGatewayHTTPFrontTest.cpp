// The gateway's wire face: the order of its checks with a fake session directory, then each
// answer byte for byte from a real loopback server.
#include "net/LoopbackTestSupport.h"
#include "plugins/PluginGatewayHTTPFront.h"
#include "app/QtPrinters.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <mutex>

using namespace qv;
using namespace qv::test;

namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
const QString kToken = QStringLiteral("tok-EN_0123456789abcdefghijklmnopqrstuvwxyzA");
const QString kExpiredToken = QStringLiteral("expired-token");

PluginGatewayTime fixedTime()
{
    return PluginGatewayTime([] { return kNow; }, [](double, std::function<void()>) { return std::function<void()>(); });
}

QString digestOf(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Two sessions: one live for another second, one whose expiry is this very moment.
class FakeSessions : public PluginGatewaySessionDirectory {
public:
    std::optional<QDateTime> sessionExpiry(const QString& digest) const override
    {
        if (digest == digestOf(kToken))
            return kNow.addSecs(1);
        if (digest == digestOf(kExpiredToken))
            return kNow;
        return std::nullopt;
    }
    void serve(const QString& digest, PluginGatewayEndpoint endpoint, PluginHTTPRequest request,
               PluginHTTPResponder respond) override
    {
        {
            std::lock_guard guard(m_lock);
            served.append({digest, endpoint});
        }
        respond(PluginHTTPResponse{200, {{"Content-Type", "application/json"}},
                                   (endpoint == PluginGatewayEndpoint::agent ? "agent:" : "plugins:") + request.body});
    }
    std::mutex m_lock;
    QList<std::pair<QString, PluginGatewayEndpoint>> served;
};

constexpr quint16 kPort = 4711;

PluginHTTPRequest good(const QString& path = QStringLiteral("/mcp"))
{
    return PluginHTTPRequest{"POST", path,
                             {{"Host", "127.0.0.1:4711"},
                              {"Content-Type", "application/json"},
                              {"Authorization", "Bearer " + kToken}},
                             "{}"};
}

PluginHTTPRequest with(PluginHTTPRequest request, const QString& name, std::optional<QString> value)
{
    PluginHTTPHeaders headers;
    for (const auto& [n, v] : request.headers.entries())
        if (n != name)
            headers.set(n, v);
    if (value)
        headers.set(name, *value);
    request.headers = headers;
    return request;
}

PluginHTTPResponse answerOf(const PluginGatewayHTTPFront& front, PluginHTTPRequest request, quint16 port = kPort)
{
    std::optional<PluginHTTPResponse> out;
    front.handle(std::move(request), PluginHTTPResponder([&](std::optional<PluginHTTPResponse> r) { out = r; }), port);
    return out.value_or(PluginHTTPResponse{-1, {}, {}});
}

} // namespace

TEST(PluginGatewayHTTPFront, FindsTheSessionByTheTokensDigest)
{
    EXPECT_EQ(PluginGatewayHTTPFront::tokenDigest(QStringLiteral("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    FakeSessions sessions;
    PluginGatewayHTTPFront front(sessions, fixedTime());
    EXPECT_EQ(answerOf(front, good()).body, "plugins:{}");
    EXPECT_EQ(answerOf(front, with(good("/agent"), "Authorization", "bEARER " + kToken)).body, "agent:{}");
    ASSERT_EQ(sessions.served.size(), 2);
    EXPECT_EQ(sessions.served[0].first, digestOf(kToken));
    EXPECT_EQ(sessions.served[1].second, PluginGatewayEndpoint::agent);
}

struct FrontCase {
    const char* name;
    PluginHTTPRequest request;
    qint64 status;
};

// The first failing check decides; nothing refused reaches a session.
TEST(PluginGatewayHTTPFront, RefusesInOrderPathThenHostThenMethodThenCredentials)
{
    auto get = good();
    get.method = "GET";
    auto lower = good();
    lower.method = "post";
    auto getOnAnotherPort = with(get, "Host", "127.0.0.1:1");
    auto getOnBadPath = get;
    getOnBadPath.path = "/mcp/";
    auto del = with(good("/agent"), "Content-Type", std::nullopt);
    del.method = "DELETE";
    const FrontCase cases[] = {
        {"trailing slash", good("/mcp/"), 404},
        {"query", good("/mcp?x=1"), 404},
        {"other case", good("/MCP"), 404},
        {"bad path beats bad method", getOnBadPath, 404},
        {"localhost host", with(good(), "Host", "LOCALHOST:4711"), 200},
        {"host of another port", with(good(), "Host", "127.0.0.1:4712"), 403},
        {"host without port", with(good(), "Host", "127.0.0.1"), 403},
        {"no host", with(good(), "Host", std::nullopt), 403},
        {"null origin", with(good(), "Origin", "null"), 403},
        {"foreign origin", with(good(), "Origin", "https://evil.example"), 403},
        {"localhost origin on any port", with(good(), "Origin", "http://localhost:5173"), 200},
        {"bad host beats bad method", getOnAnotherPort, 403},
        {"GET", get, 405},
        {"DELETE without a content type", del, 405},
        {"lower-case post", lower, 405},
        {"json with a charset", with(good(), "Content-Type", "Application/JSON; charset=utf-8"), 200},
        {"plain text", with(good(), "Content-Type", "text/plain"), 401},
        {"no content type", with(good(), "Content-Type", std::nullopt), 401},
        {"no authorization", with(good(), "Authorization", std::nullopt), 401},
        {"another scheme", with(good(), "Authorization", "Basic " + kToken), 401},
        {"two spaces", with(good(), "Authorization", "Bearer  " + kToken), 401},
        {"token of another case", with(good(), "Authorization", "Bearer " + kToken.toUpper()), 401},
        {"unknown token", with(good(), "Authorization", "Bearer nope"), 401},
        {"expiring this moment", with(good(), "Authorization", "Bearer " + kExpiredToken), 401},
    };
    FakeSessions sessions;
    PluginGatewayHTTPFront front(sessions, fixedTime());
    int admitted = 0;
    for (const FrontCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PluginHTTPResponse response = answerOf(front, c.request);
        EXPECT_EQ(response.status, c.status);
        admitted += c.status == 200;
        EXPECT_EQ(response.headers.contains("Allow"), c.status == 405);
        EXPECT_EQ(response.headers.contains("WWW-Authenticate"), c.status == 401);
    }
    EXPECT_EQ(sessions.served.size(), admitted);
    // Without a listener port nothing is addressed to the gateway.
    EXPECT_EQ(answerOf(front, good(), 0).status, 403);
}

// Each answer as the agent's client reads it, from a real loopback server.
TEST(PluginGatewayHTTPFront, AnswersOnTheWireByteForByte)
{
    FakeSessions sessions;
    PluginGatewayHTTPFront front(sessions, fixedTime());
    std::atomic<quint16> port{0};
    PluginLoopbackHTTPServer server(
        [&](PluginHTTPRequest request, PluginHTTPResponder respond) { front.handle(std::move(request), std::move(respond), port); });
    ASSERT_TRUE(server.start().has_value());
    port = server.port();
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    const QByteArray json = "Content-Type: application/json\r\n";
    const QByteArray auth = "Authorization: Bearer " + kToken.toLatin1() + "\r\n";
    const QByteArray tail = "Cache-Control: no-store\r\nConnection: close\r\n";
    const QByteArray unauthorized = "HTTP/1.1 401 Unauthorized\r\n" + tail
        + "Content-Length: 64\r\nContent-Type: application/json\r\nWWW-Authenticate: Bearer\r\n\r\n"
          "{\"error\":\"This plugin session is missing, expired, or revoked.\"}";
    const QByteArray forbidden = "HTTP/1.1 403 Forbidden\r\n" + tail
        + "Content-Length: 21\r\nContent-Type: application/json\r\n\r\n{\"error\":\"Forbidden\"}";
    const QByteArray notAllowed = "HTTP/1.1 405 Method Not Allowed\r\nAllow: POST\r\n" + tail
        + "Content-Length: 30\r\nContent-Type: application/json\r\n\r\n{\"error\":\"Method not allowed\"}";
    const QByteArray notFound = "HTTP/1.1 404 Not Found\r\n" + tail
        + "Content-Length: 21\r\nContent-Type: application/json\r\n\r\n{\"error\":\"Not found\"}";
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"POST /mcp HTTP/1.1\r\n" + host + json + auth + "Content-Length: 2\r\n\r\n{}",
         "HTTP/1.1 200 OK\r\n" + tail + "Content-Length: 10\r\nContent-Type: application/json\r\n\r\nplugins:{}"},
        {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + json + auth + "Content-Length: 0\r\n\r\n", forbidden},
        {"POST /mcp HTTP/1.1\r\n" + json + auth + "Content-Length: 0\r\n\r\n", forbidden},
        {"POST /mcp HTTP/1.1\r\n" + host + "Origin: null\r\n" + json + auth + "Content-Length: 0\r\n\r\n", forbidden},
        // An MCP client's GET for an event stream, and its DELETE of a session.
        {"GET /mcp HTTP/1.1\r\n" + host + "Accept: text/event-stream\r\n" + auth + "\r\n", notAllowed},
        {"DELETE /mcp HTTP/1.1\r\n" + host + auth + "\r\n", notAllowed},
        {"POST /mcp?x HTTP/1.1\r\n" + host + json + auth + "Content-Length: 0\r\n\r\n", notFound},
        {"POST /mcp HTTP/1.1\r\n" + host + "Content-Type: text/plain\r\n" + auth + "Content-Length: 0\r\n\r\n",
         unauthorized},
        {"POST /mcp HTTP/1.1\r\n" + host + json + "Authorization: bearer " + kToken.toLatin1().toLower()
             + "\r\nContent-Length: 0\r\n\r\n",
         unauthorized},
        // Refused by the server before the front sees them.
        {"POST /mcp HTTP/1.1\r\n" + host + json + auth + "\r\n", "HTTP/1.1 411 Length Required\r\n" + tail
             + "Content-Length: 27\r\nContent-Type: application/json\r\n\r\n{\"error\":\"Length required\"}"},
        {"POST /mcp HTTP/1.1\r\n" + host + json + auth + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         "HTTP/1.1 501 Not Implemented\r\n" + tail + "Content-Length: 46\r\nContent-Type: application/json\r\n\r\n"
             "{\"error\":\"Transfer-Encoding is not supported\"}"},
        {"POST /mcp HTTP/1.1\r\n" + host + "Host: 127.0.0.1:1\r\n" + json + auth + "Content-Length: 0\r\n\r\n",
         "HTTP/1.1 400 Bad Request\r\n" + tail
             + "Content-Length: 29\r\nContent-Type: application/json\r\n\r\n{\"error\":\"Malformed request\"}"},
    };
    for (const auto& [request, response] : cases) {
        SCOPED_TRACE(request.toStdString());
        EXPECT_EQ(exchange(quint16(port), request).bytes, response);
    }
    EXPECT_EQ(sessions.served.size(), 1);
}
