// The loopback server against raw sockets: what reaches the handler, and the exact bytes
// that come back.
#include "HTTPRequestFixtures.h"
#include "LoopbackTestSupport.h"

#include "app/QtPrinters.h"

#include <QDir>
#include <QFile>

#include <thread>

using namespace qv;
using namespace qv::test;

namespace {

const QByteArray kMalformed = "HTTP/1.1 400 Bad Request\r\nCache-Control: no-store\r\nConnection: close\r\n"
                              "Content-Length: 29\r\nContent-Type: application/json\r\n\r\n{\"error\":\"Malformed request\"}";
const QByteArray kTooLarge = "HTTP/1.1 413 Payload Too Large\r\nCache-Control: no-store\r\nConnection: close\r\n"
                             "Content-Length: 29\r\nContent-Type: application/json\r\n\r\n{\"error\":\"Request too large\"}";
const QByteArray kLengthRequired = "HTTP/1.1 411 Length Required\r\nCache-Control: no-store\r\nConnection: close\r\n"
                                   "Content-Length: 27\r\nContent-Type: application/json\r\n\r\n{\"error\":\"Length required\"}";
const QByteArray kNotImplemented = "HTTP/1.1 501 Not Implemented\r\nCache-Control: no-store\r\nConnection: close\r\n"
                                   "Content-Length: 46\r\nContent-Type: application/json\r\n\r\n"
                                   "{\"error\":\"Transfer-Encoding is not supported\"}";

} // namespace

TEST(LoopbackServer, StartsOnLoopbackOnAPortOfItsOwnThreadOnce)
{
    RecordingServer recording;
    PluginLoopbackHTTPServer& server = recording.server();
    EXPECT_NE(server.port(), 0);

    const auto again = server.start();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, PluginHTTPServerError::Kind::alreadyStarted);
    EXPECT_EQ(server.port(), recording.port());

    // The system sees the last part of the queue label.
    bool named = false;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "plugin-gateway")
            named = true;
    }
    EXPECT_TRUE(named);
}

TEST(LoopbackServer, AnswersARequestSentAByteAtATimeOnce)
{
    RecordingServer server;
    RawClient client(server.port());
    const QByteArray request = post("Content-Length: 5\r\n", "hello");
    for (char c : request) {
        ASSERT_TRUE(client.send(QByteArrayView(&c, 1)));
        std::this_thread::sleep_for(1ms);
    }
    const Received got = client.receive();
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(statusOf(got.bytes), 200);
    EXPECT_EQ(bodyOf(got.bytes), "hello");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().body, "hello");
}

TEST(LoopbackServer, IgnoresPipelinedBytesAndClosesAfterOneResponse)
{
    RecordingServer server;
    const Received got = exchange(server.port(), post("Content-Length: 2\r\n", "ab") + post("Content-Length: 2\r\n", "cd"));
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(got.bytes.count("HTTP/1.1"), 1);
    EXPECT_EQ(bodyOf(got.bytes), "ab");
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(LoopbackServer, ReadsTheRequestLineAndHeadersAsSent)
{
    RecordingServer server;
    const Received got = exchange(server.port(), "POST   /agent?q=a%2Fb   HTTP/1.1\r\n"
                                                 "Host: 127.0.0.1:8080\r\n"
                                                 "content-LENGTH: 0\r\n\r\n");
    EXPECT_EQ(statusOf(got.bytes), 200);
    ASSERT_EQ(server.requests().size(), 1);
    const PluginHTTPRequest r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/agent?q=a%2Fb");
    EXPECT_EQ(r.header(u"host"), "127.0.0.1:8080");
    EXPECT_EQ(r.headers.value("content-LENGTH"), "0");
    EXPECT_TRUE(r.body.isEmpty());
}

struct RefusalCase {
    const char* name;
    QByteArray request;
    QByteArray response;
};

// Every refusal is the exact answer, and nothing reaches the handler.
TEST(LoopbackServer, RefusesUnusableRequestsWithTheirExactAnswers)
{
    const RefusalCase cases[] = {
        {"two tokens", "POST /x\r\nContent-Length: 0\r\n\r\n", kMalformed},
        {"trailing letter", post("Content-Length: 5a\r\n", "hello"), kMalformed},
        {"negative", post("Content-Length: -1\r\n"), kMalformed},
        {"2^63", post("Content-Length: 9223372036854775808\r\n"), kMalformed},
        {"missing length", post("X: y\r\n"), kLengthRequired},
        {"options without length", "OPTIONS /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", kLengthRequired},
        {"chunked", post("Transfer-Encoding: chunked\r\n", "2\r\nhi\r\n0\r\n\r\n"), kNotImplemented},
        {"two host lines", post("Host: 127.0.0.1:1\r\nHost: 127.0.0.1:2\r\nContent-Length: 0\r\n"), kMalformed},
        {"two authorization lines", post("Authorization: Bearer a\r\nAuthorization: Bearer b\r\nContent-Length: 0\r\n"), kMalformed},
        {"bad utf-8", post("X: \xc3\x28\r\nContent-Length: 0\r\n"), kMalformed},
        {"declared body over 2 MiB", post("Content-Length: 2097153\r\n"), kTooLarge},
        {"head over 32 KiB", requestWithHead(32'769, 0), kTooLarge},
    };
    RecordingServer server;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Received got = exchange(server.port(), c.request);
        EXPECT_TRUE(got.closed);
        EXPECT_EQ(got.bytes, c.response);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// A client's GET or DELETE, and a browser's redirect, declare no body and still get through.
TEST(LoopbackServer, HandsOnBodilessMethodsThatDeclareNoLength)
{
    RecordingServer server;
    for (const char* method : {"GET", "HEAD", "DELETE"}) {
        SCOPED_TRACE(method);
        const Received got = exchange(server.port(), QByteArray(method) + " /callback?a=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(statusOf(got.bytes), 200);
        EXPECT_TRUE(bodyOf(got.bytes).isEmpty());
        ASSERT_FALSE(server.requests().isEmpty());
        EXPECT_EQ(server.requests().last().method, method);
        EXPECT_EQ(server.requests().last().path, "/callback?a=1");
    }
}

TEST(LoopbackServer, ReadsTheBodyThatTheLengthDeclares)
{
    RecordingServer server;
    const std::pair<QByteArray, QByteArray> cases[] = {
        {post("Content-Length: 0\r\n"), ""},
        {post("Content-Length: +5\r\n", "hello"), "hello"},
        {post("Content-Length: 3\r\ncontent-length: 5\r\n", "hello"), "hel"},
    };
    for (const auto& [request, body] : cases) {
        const Received got = exchange(server.port(), request);
        EXPECT_EQ(statusOf(got.bytes), 200);
        EXPECT_EQ(bodyOf(got.bytes), body);
    }
}

// The largest head, the largest body and the largest whole request, each just in and just
// out; the refusals come as soon as they are certain.
TEST(LoopbackServer, HoldsItsLimitsOnARealConnection)
{
    RecordingServer server;

    EXPECT_EQ(statusOf(exchange(server.port(), requestWithHead(32'768, 0)).bytes), 200);
    {
        // Refused at the blank line, with the declared body never sent.
        RawClient client(server.port());
        client.send(requestWithHead(32'769, 10));
        EXPECT_EQ(client.receive().bytes, kTooLarge);
    }
    {
        RawClient client(server.port());
        client.send(post("Content-Length: 2097153\r\n"));
        const Received got = client.receive();
        EXPECT_TRUE(got.closed);
        EXPECT_EQ(got.bytes, kTooLarge);
    }
    {
        // Accepted: nothing comes back until the body is complete.
        RawClient client(server.port());
        client.send(post("Content-Length: 2097152\r\n"));
        EXPECT_TRUE(client.receiveFor(300ms).isEmpty());
        client.send(QByteArray(2'097'152, 'z'));
        const Received got = client.receive();
        EXPECT_EQ(statusOf(got.bytes), 200);
        EXPECT_EQ(bodyOf(got.bytes).size(), 2'097'152);
    }

    const QByteArray body(2'097'152, 'b');
    const QByteArray fits = requestWithHead(2'129'920 - 4 - body.size(), body.size()) + body;
    ASSERT_EQ(fits.size(), 2'129'920);
    EXPECT_EQ(statusOf(exchange(server.port(), fits).bytes), 200);
    const QByteArray over = requestWithHead(2'129'921 - 4 - body.size(), body.size()) + body;
    EXPECT_EQ(exchange(server.port(), over).bytes, kTooLarge);
    EXPECT_EQ(server.requests().size(), 3);
}

TEST(LoopbackServer, AnswersAPeerThatStopsSendingEarlyWithBadRequest)
{
    RecordingServer server;
    for (const QByteArray& partial : {QByteArray(), QByteArray("POST / HTTP/1.1\r\nContent-"),
                                      post("Content-Length: 10\r\n", "short")}) {
        RawClient client(server.port());
        client.send(partial);
        client.shutdownWrite();
        const Received got = client.receive();
        EXPECT_TRUE(got.closed);
        EXPECT_EQ(got.bytes, kMalformed);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(LoopbackServer, WritesTheHandlersResponseWithTheTrueLength)
{
    RecordingServer accepted({}, [](const PluginHTTPRequest&, PluginHTTPResponder respond) {
        respond(PluginHTTPResponse::accepted);
    });
    EXPECT_EQ(exchange(accepted.port(), post("Content-Length: 0\r\n")).bytes,
              "HTTP/1.1 202 Accepted\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");

    RecordingServer lying({}, [](const PluginHTTPRequest&, PluginHTTPResponder respond) {
        respond(PluginHTTPResponse{500, {{"Content-Length", "1000"}, {"Connection", "keep-alive"}}, "oops"});
    });
    EXPECT_EQ(exchange(lying.port(), post("Content-Length: 0\r\n")).bytes,
              "HTTP/1.1 500 Error\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 4\r\n\r\noops");
}

TEST(LoopbackServer, TakesAResponseFromAnotherThreadLater)
{
    std::vector<std::thread> workers;
    std::mutex lock;
    RecordingServer server({}, [&](const PluginHTTPRequest& request, PluginHTTPResponder respond) {
        std::lock_guard guard(lock);
        workers.emplace_back([respond, body = request.body] {
            std::this_thread::sleep_for(50ms);
            respond(PluginHTTPResponse{200, {}, body});
            respond(PluginHTTPResponse{500, {}, "second answer ignored"});
        });
    });
    const Received got = exchange(server.port(), post("Content-Length: 4\r\n", "late"));
    EXPECT_EQ(statusOf(got.bytes), 200);
    EXPECT_EQ(bodyOf(got.bytes), "late");
    std::lock_guard guard(lock);
    for (auto& worker : workers)
        worker.join();
}

TEST(LoopbackServer, ClosesWithoutAReplyWhenTheHandlerDropsTheRequest)
{
    RecordingServer server({}, [](const PluginHTTPRequest&, PluginHTTPResponder) {});
    const Received got = exchange(server.port(), post("Content-Length: 0\r\n"));
    EXPECT_TRUE(got.closed);
    EXPECT_TRUE(got.bytes.isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(LoopbackServer, SendsContinueOnceTheHeadIsAccepted)
{
    RecordingServer server;
    RawClient client(server.port());
    client.send(post("Expect: 100-continue\r\nContent-Length: 4\r\n"));
    EXPECT_EQ(client.receive(5s, "\r\n\r\n").bytes, "HTTP/1.1 100 Continue\r\n\r\n");
    client.send("body");
    const Received got = client.receive();
    EXPECT_EQ(statusOf(got.bytes), 200);
    EXPECT_EQ(bodyOf(got.bytes), "body");

    // A head that is refused gets the refusal in place of the interim answer.
    EXPECT_EQ(exchange(server.port(), post("Expect: 100-continue\r\nContent-Length: 2097153\r\n")).bytes, kTooLarge);
    // A request complete with its head needs no interim answer.
    EXPECT_EQ(statusOf(exchange(server.port(), post("Expect: 100-continue\r\nContent-Length: 2\r\n", "ok")).bytes), 200);
}

TEST(LoopbackServer, ClosingTheServerLeavesLateResponsesHarmless)
{
    std::optional<PluginHTTPResponder> kept;
    std::mutex lock;
    {
        RecordingServer server({}, [&](const PluginHTTPRequest&, PluginHTTPResponder respond) {
            std::lock_guard guard(lock);
            kept = std::move(respond);
        });
        RawClient client(server.port());
        client.send(post("Content-Length: 0\r\n"));
        while (server.requests().isEmpty())
            std::this_thread::sleep_for(5ms);
    }
    std::lock_guard guard(lock);
    ASSERT_TRUE(kept);
    (*kept)(PluginHTTPResponse::accepted);
}
