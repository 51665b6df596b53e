// The stateless Streamable HTTP transport on a real loopback server, byte for byte.
#include "MCPTestHost.h"
#include "net/LoopbackTestSupport.h"

#include <QJsonDocument>

#include <thread>

using namespace qv;
using namespace qv::test;

namespace {

struct Answer {
    int status = -1;
    QByteArray head; // status line and header lines
    QByteArray body;

    bool hasHeader(const QByteArray& line) const { return head.contains("\r\n" + line + "\r\n") || head.endsWith("\r\n" + line); }
    QJsonValue json() const
    {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
};

QByteArray rawRequest(quint16 port, const QByteArray& method, const QByteArray& body, const QByteArray& extraHeaders)
{
    return method + " /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"
        + extraHeaders + "\r\n" + body;
}

Answer send(quint16 port, const QByteArray& body, const QByteArray& extraHeaders = {}, const QByteArray& method = "POST")
{
    const Received got = exchange(port, rawRequest(port, method, body, extraHeaders));
    const qsizetype blank = got.bytes.indexOf("\r\n\r\n");
    return {statusOf(got.bytes), got.bytes.left(blank), bodyOf(got.bytes)};
}

const QByteArray kPing = R"({"jsonrpc":"2.0","id":99,"method":"ping"})";

// The server is still there and answering after whatever came before.
void expectServes(quint16 port)
{
    const Answer pong = send(port, kPing);
    EXPECT_EQ(pong.status, 200);
    EXPECT_EQ(pong.body, R"({"id":99,"jsonrpc":"2.0","result":{}})");
}

} // namespace

TEST(MCPHTTP, AnswersARequestWithOneObjectAndANotificationWithAnEmpty202)
{
    MCPTestHost host;
    const QByteArray init = R"({"jsonrpc":"2.0","id":"i-1","method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"0"}}})";
    const Received got = exchange(host.port(), rawRequest(host.port(), "POST", init, "Accept: application/json, text/event-stream\r\nMcp-Session-Id: abc\r\n"));
    const QByteArray body = R"({"id":"i-1","jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Two tools for tests.","protocolVersion":"2025-06-18","serverInfo":{"name":"Quorvantel Test","version":"1.2.3"}}})";
    EXPECT_EQ(got.bytes, "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\nContent-Type: application/json\r\n\r\n" + body);

    for (const QByteArray& noAnswer : {QByteArray(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
                                       QByteArray(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})"),
                                       QByteArray(R"({"jsonrpc":"2.0","id":5,"result":{}})")}) {
        EXPECT_EQ(exchange(host.port(), rawRequest(host.port(), "POST", noAnswer, "MCP-Protocol-Version: 2025-06-18\r\n")).bytes,
                  "HTTP/1.1 202 Accepted\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
            << noAnswer.toStdString();
    }

    // No handshake is needed before the tools.
    const Answer called = send(host.port(), R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo","arguments":{"text":"x"}}})");
    EXPECT_EQ(called.body, R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"x","type":"text"}]}})");
}

TEST(MCPHTTP, RefusesBadInputClearlyAndServesTheNextRequest)
{
    MCPTestHost host;
    struct Case {
        const char* what;
        QByteArray body;
        QByteArray headers = {};
        QByteArray method = "POST";
        int status;
        int code;               // the JSON-RPC error code of the answer
        QJsonValue id = QJsonValue::Null;
    };
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const QByteArray batch = R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"}])";
    const QByteArray deep = QByteArray(10'000, '[') + QByteArray(10'000, ']');
    const QByteArray deepObject = [] {
        QByteArray out;
        for (int i = 0; i < 10'000; ++i)
            out += "{\"a\":";
        return out + "1" + QByteArray(10'000, '}');
    }();
    const Case cases[] = {
        {"wrong jsonrpc", R"({"jsonrpc":"1.0","id":1,"method":"ping"})", {}, "POST", 400, -32600, 1},
        {"missing jsonrpc", R"({"id":1,"method":"ping"})", {}, "POST", 400, -32600, 1},
        {"missing method", R"({"jsonrpc":"2.0","id":1})", {}, "POST", 400, -32600, 1},
        {"null id", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", {}, "POST", 400, -32600},
        {"fractional id", R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", {}, "POST", 400, -32600},
        {"2^53+1 id", R"({"jsonrpc":"2.0","id":9007199254740993,"method":"ping"})", {}, "POST", 400, -32600},
        {"object id", R"({"jsonrpc":"2.0","id":{"n":1},"method":"ping"})", {}, "POST", 400, -32600},
        {"array params", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[]})", {}, "POST", 200, -32602, 1},
        {"string params", R"({"jsonrpc":"2.0","id":"s","method":"tools/list","params":"x"})", {}, "POST", 200, -32602, "s"},
        {"bad params of a notification", R"({"jsonrpc":"2.0","method":"notifications/x","params":1})", {}, "POST", 400, -32602},
        {"unknown method", R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", {}, "POST", 200, -32601, 1},
        {"unknown tool", R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"nope"}})", {}, "POST", 200, -32602, 2},
        {"a string, not a message", R"("ping")", {}, "POST", 400, -32600},
        {"a number, not a message", "42", {}, "POST", 400, -32600},
        {"two numbers", "1,2", {}, "POST", 400, -32700},
        {"batch under 2025-06-18", batch, "MCP-Protocol-Version: 2025-06-18\r\n", "POST", 400, -32600},
        {"batch under 2025-11-25", batch, "MCP-Protocol-Version: 2025-11-25\r\n", "POST", 400, -32600},
        {"empty batch", "[]", {}, "POST", 400, -32600},
        {"empty body", "", {}, "POST", 400, -32700},
        {"invalid UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":\"\xff\xfe\",\"method\":\"ping\"}", {}, "POST", 400, -32700},
        {"truncated JSON", R"({"jsonrpc":"2.0","id":1,)", {}, "POST", 400, -32700},
        {"arrays 10,000 deep", deep, {}, "POST", 400, -32700},
        {"objects 10,000 deep", deepObject, {}, "POST", 400, -32700},
        {"2 MiB of whitespace", QByteArray(2 * 1024 * 1024, ' '), {}, "POST", 400, -32700},
        {"unsupported version", ping, "MCP-Protocol-Version: 2024-10-07\r\n", "POST", 400, -32600},
        {"malformed version", ping, "MCP-Protocol-Version: latest\r\n", "POST", 400, -32600},
        {"Accept text/html", ping, "Accept: text/html\r\n", "POST", 406, -32600},
        {"Accept only an event stream", ping, "Accept: text/event-stream\r\n", "POST", 406, -32600},
        {"Accept JSON with q=0", ping, "Accept: application/json;q=0, */*\r\n", "POST", 406, -32600},
        {"GET", "", {}, "GET", 405, -32600},
        {"DELETE", "", "Mcp-Session-Id: abc\r\n", "DELETE", 405, -32600},
        {"foreign Host", ping, "Host: evil.example:80\r\n", "POST", 403, -32600},
        {"foreign Origin", ping, "Origin: https://evil.example\r\n", "POST", 403, -32600},
    };
    for (const Case& c : cases) {
        QByteArray headers = c.headers;
        Answer got;
        if (headers.startsWith("Host:")) {
            // Sent in place of our own Host line.
            QByteArray raw = rawRequest(host.port(), c.method, c.body, {});
            raw.replace("Host: 127.0.0.1:" + QByteArray::number(host.port()) + "\r\n", headers);
            const Received r = exchange(host.port(), raw);
            got = {statusOf(r.bytes), r.bytes.left(r.bytes.indexOf("\r\n\r\n")), bodyOf(r.bytes)};
        } else {
            got = send(host.port(), c.body, headers, c.method);
        }
        EXPECT_EQ(got.status, c.status) << c.what << "\n" << got.head.toStdString();
        EXPECT_TRUE(got.hasHeader("Content-Type: application/json")) << c.what;
        const QJsonObject answer = got.json().toObject();
        EXPECT_EQ(answer.value("jsonrpc"), "2.0") << c.what << " " << got.body.toStdString();
        EXPECT_EQ(answer.value("error")["code"].toInt(), c.code) << c.what << " " << got.body.toStdString();
        EXPECT_FALSE(answer.value("error")["message"].toString().isEmpty()) << c.what;
        EXPECT_EQ(answer.value("id"), c.id) << c.what << " " << got.body.toStdString();
        EXPECT_FALSE(got.head.contains("Mcp-Session-Id")) << c.what;
        if (c.status == 405)
            EXPECT_TRUE(got.hasHeader("Allow: POST")) << got.head.toStdString();
        expectServes(host.port());
    }
}

TEST(MCPHTTP, AnswersBatchesAsArraysUnderTheVersionsThatTakeThem)
{
    MCPTestHost host;
    const QByteArray batch = R"([{"jsonrpc":"2.0","id":"a","method":"ping"},)"
                             R"({"jsonrpc":"2.0","method":"notifications/initialized"},)"
                             R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"fail"}},)"
                             R"({"jsonrpc":"2.0","id":3.5,"method":"ping"},)"
                             R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{"protocolVersion":"2025-03-26"}},)"
                             R"({"jsonrpc":"2.0","id":5,"method":"nope"}])";
    const QByteArray expected = R"([{"id":"a","jsonrpc":"2.0","result":{}},)"
                                R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"This tool always fails.","type":"text"}],"isError":true}},)"
                                R"({"error":{"code":-32600,"message":"Invalid Request: the id must be a string or an integer no larger than 2^53 either way"},"id":null,"jsonrpc":"2.0"},)"
                                R"({"error":{"code":-32600,"message":"Invalid Request: initialize must not be part of a batch"},"id":4,"jsonrpc":"2.0"},)"
                                R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":5,"jsonrpc":"2.0"}])";
    for (const QByteArray& version : {QByteArray(), QByteArray("MCP-Protocol-Version: 2025-03-26\r\n"),
                                      QByteArray("MCP-Protocol-Version: 2024-11-05\r\n")}) {
        const Answer got = send(host.port(), batch, version);
        EXPECT_EQ(got.status, 200) << version.toStdString();
        EXPECT_EQ(got.body.toStdString(), expected.toStdString()) << version.toStdString();
    }
    const Answer quiet = send(host.port(), R"([{"jsonrpc":"2.0","method":"notifications/initialized"},{"jsonrpc":"2.0","id":1,"result":{}}])");
    EXPECT_EQ(quiet.status, 202);
    EXPECT_TRUE(quiet.body.isEmpty());
}

// Handlers that answer later, from threads of their own, or never.
TEST(MCPHTTP, WaitsForHandlersThatAnswerFromOtherThreadsAndKeepsTheBatchOrder)
{
    auto server = std::make_shared<MCPServer>(MCPServerInfo{QStringLiteral("Slow"), QStringLiteral("1"), {}});
    std::vector<std::thread> workers;
    std::mutex workersLock;
    server->setToolsListHandler([&](MCPReply<QList<MCPTool>> reply) {
        std::lock_guard guard(workersLock);
        workers.emplace_back([reply] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            reply(QList<MCPTool>{});
        });
    });
    server->setToolsCallHandler([&](MCPToolCall call, MCPReply<MCPCallToolResult> reply) {
        if (call.name == QLatin1String("drop"))
            return; // the reply goes out of scope unanswered
        std::lock_guard guard(workersLock);
        workers.emplace_back([reply, call] { reply(MCPCallToolResult::text(call.name)); });
    });
    MCPTestHost host(server);

    const Answer got = send(host.port(), R"([{"jsonrpc":"2.0","id":1,"method":"tools/list"},)"
                                         R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"quick"}}])");
    EXPECT_EQ(got.body, R"([{"id":1,"jsonrpc":"2.0","result":{"tools":[]}},)"
                        R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"quick","type":"text"}]}}])");

    const Answer dropped = send(host.port(), R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"drop"}})");
    EXPECT_EQ(dropped.status, 200);
    EXPECT_EQ(dropped.json()["error"]["code"].toInt(), JSONRPCError::internalError);
    EXPECT_EQ(dropped.json()["id"].toInt(), 7);

    std::lock_guard guard(workersLock);
    for (std::thread& worker : workers)
        worker.join();
}

TEST(MCPHTTP, AcceptHeadersThatAdmitJSON)
{
    struct Case {
        const char* accept;
        bool admits;
    };
    for (const Case c : {Case{"application/json", true}, Case{"application/json, text/event-stream", true},
                         Case{"APPLICATION/JSON; charset=utf-8", true}, Case{"*/*", true}, Case{"application/*", true},
                         Case{"text/html, */*;q=0.1", true}, Case{"text/html", false}, Case{"text/event-stream", false},
                         Case{"application/json;q=0", false}, Case{"application/json;q=0, */*", false},
                         Case{"*/*;q=0, application/json", true}, Case{"application/jsonx", false}}) {
        EXPECT_EQ(MCPStatelessHTTPTransport::acceptsJSON(QString::fromLatin1(c.accept)), c.admits) << c.accept;
    }
}
