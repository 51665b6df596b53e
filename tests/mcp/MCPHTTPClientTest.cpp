// The MCP client over Streamable HTTP against a scripted HTTP client: what good servers
// never do (split streams, early ends, oversized replies, lost sessions, cursor loops) and
// the headers every request must carry.
#include "MCPClientTestSupport.h"

#include "mcp/MCPSSEParser.h"
#include "mcp/MCPStreamableHTTPTransport.h"

#include <QJsonArray>

using namespace qv;
using namespace qv::test;

namespace {

// A server that answers initialize with a session and accepts notifications; everything
// else goes to `answer`.
struct ScriptedServer {
    QByteArray session = "session-1";
    QJsonObject initialize = initializeResult();
    std::function<FakeReply(const QJsonObject&, const MCPHTTPRequest&)> answer;

    FakeReply operator()(const MCPHTTPRequest& request)
    {
        if (request.method == "DELETE")
            return FakeReply::withStatus(200);
        if (request.method != "POST")
            return answer ? answer({}, request) : FakeReply::withStatus(405);
        const QJsonObject message = QJsonDocument::fromJson(request.body).object();
        if (message["method"] == "initialize")
            return FakeReply::json(rpcResult(message["id"], initialize), {{"Mcp-Session-Id", session}});
        if (!message.contains("id") || !message.contains("method"))
            return FakeReply::withStatus(202);
        return answer ? answer(message, request) : FakeReply::withStatus(500);
    }
};

struct Harness {
    std::shared_ptr<FakeHTTPClient> http = std::make_shared<FakeHTTPClient>();
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    QList<QByteArray> modified; // the method of every request the modifier saw
    MCPStreamableHTTPTransport* transport = nullptr;
    std::unique_ptr<MCPClient> client;

    explicit Harness(MCPStreamableHTTPOptions options = {})
    {
        http->handler = [server = server](const MCPHTTPRequest& request) { return (*server)(request); };
        options.endpoint = QStringLiteral("https://mcp.example.test/mcp");
        options.requestModifier = [this](MCPHTTPRequest& request) {
            modified.append(request.method);
            request.setHeader("X-Test-Mark", "yes");
        };
        auto owned = std::make_unique<MCPStreamableHTTPTransport>(http, std::move(options));
        transport = owned.get();
        client = std::make_unique<MCPClient>(MCPClient::Identity{"Quorvantel One", "0.1.0"}, std::move(owned));
    }

    void connect()
    {
        Outcome<MCPInitializeResult> connected;
        client->connectToServer(connected.callback());
        ASSERT_TRUE(connected.wait().has_value()) << connected.wait().error().message.toStdString();
    }

    Expected<MCPCallToolResult, MCPClientError> call(const QString& name)
    {
        Outcome<MCPCallToolResult> result;
        client->callTool(name, QJsonObject{{"text", "hi"}}, result.callback());
        return result.wait();
    }
};

QJsonObject echoResult(const QString& text)
{
    return MCPCallToolResult::text(text).toJson();
}

} // namespace

TEST(MCPSSEParser, ReadsEventsByTheStreamRulesWhereverTheBytesAreCut)
{
    struct Case {
        const char* name;
        QByteArray stream;
        QStringList data; // the dispatched events' data
        QString lastID;
    };
    const QList<Case> cases = {
        {"line feeds", "data: one\n\ndata: two\n\n", {"one", "two"}, ""},
        {"carriage returns", "data: one\r\rdata: two\r\r", {"one", "two"}, ""},
        {"CR LF pairs", "data: one\r\n\r\ndata: two\r\n\r\n", {"one", "two"}, ""},
        {"multi-line data joins with LF", "data: a\ndata:b\ndata:  c\n\n", {"a\nb\n c"}, ""},
        {"comments and unknown fields are skipped", ": hello\nretry: 10\nfoo: bar\ndata: x\n\n", {"x"}, ""},
        {"an event without data is not dispatched but its id counts", "id: 7\ndata:\n\nid: 8\n\n", {""}, "8"},
        {"a leading byte order mark is dropped", "\xEF\xBB\xBF" "data: bom\n\n", {"bom"}, ""},
        {"an unterminated event is lost", "data: kept\n\ndata: lost\n", {"kept"}, ""},
        {"a field without a colon", "data\n\n", {""}, ""},
        {"an id holding NUL is ignored", QByteArrayLiteral("id: 1\n\nid: a\0b\ndata: z\n\n"), {"z"}, "1"},
    };
    for (const Case& c : cases) {
        for (const bool bytewise : {false, true}) {
            MCPSSEParser parser(1 << 20);
            QList<MCPSSEEvent> events;
            if (bytewise) {
                for (char byte : c.stream)
                    ASSERT_TRUE(parser.feed(QByteArrayView(&byte, 1), events));
            } else {
                ASSERT_TRUE(parser.feed(c.stream, events));
            }
            QStringList data;
            for (const MCPSSEEvent& event : events)
                data.append(event.data);
            EXPECT_EQ(data, c.data) << c.name << (bytewise ? " (byte by byte)" : "");
            EXPECT_EQ(parser.lastEventID(), c.lastID) << c.name;
        }
    }
}

TEST(MCPSSEParser, FailsOnceTheStreamPassesItsBound)
{
    MCPSSEParser parser(16);
    QList<MCPSSEEvent> events;
    EXPECT_TRUE(parser.feed("data: 123456789\n", events));
    EXPECT_FALSE(parser.feed("\n", events)); // the 17th byte
    EXPECT_TRUE(parser.hasFailed());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(parser.feed("data: more\n\n", events));
}

TEST(MCPHTTPClient, EveryRequestCarriesTheTransportHeadersAndTheModifiersMark)
{
    Harness h;
    h.server->answer = [](const QJsonObject& message, const MCPHTTPRequest&) {
        return FakeReply::json(rpcResult(message["id"], {}));
    };
    h.connect();
    Outcome<std::monostate> pinged;
    h.client->ping(pinged.callback());
    ASSERT_TRUE(pinged.wait().has_value());
    bool closed = false;
    h.client->disconnectFromServer([&] { closed = true; });
    ASSERT_TRUE(waitFor([&] { return closed; }));

    ASSERT_EQ(h.http->requests.size(), 4); // initialize, initialized, ping, DELETE
    const MCPHTTPRequest& initialize = h.http->requests[0];
    EXPECT_EQ(initialize.header("Content-Type"), "application/json");
    EXPECT_EQ(initialize.header("Accept"), "application/json, text/event-stream");
    EXPECT_TRUE(initialize.header("Mcp-Session-Id").isEmpty());
    EXPECT_TRUE(initialize.header("MCP-Protocol-Version").isEmpty());
    const QJsonObject params = QJsonDocument::fromJson(initialize.body)["params"].toObject();
    EXPECT_EQ(params["protocolVersion"], "2025-11-25");
    EXPECT_EQ(params["capabilities"].toObject(), QJsonObject{});
    EXPECT_EQ(params["clientInfo"].toObject(), (QJsonObject{{"name", "Quorvantel One"}, {"version", "0.1.0"}}));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(h.http->requests[i].header("Mcp-Session-Id"), "session-1") << i;
        EXPECT_EQ(h.http->requests[i].header("MCP-Protocol-Version"), "2025-11-25") << i;
    }
    EXPECT_EQ(QJsonDocument::fromJson(h.http->requests[1].body)["method"], "notifications/initialized");
    EXPECT_EQ(h.http->requests[3].method, "DELETE");
    EXPECT_EQ(h.modified, (QList<QByteArray>{"POST", "POST", "POST", "DELETE"}));
    for (const MCPHTTPRequest& request : std::as_const(h.http->requests))
        EXPECT_EQ(request.header("X-Test-Mark"), "yes");
}

TEST(MCPHTTPClient, PicksTheReplyFromAStreamCutAtEveryByte)
{
    Harness h;
    h.server->answer = [](const QJsonObject& message, const MCPHTTPRequest&) {
        const QByteArray stream = "id: e0\ndata:\n\n" // a priming event: skipped
                                  ": keep-alive\n"
                                  + sseData({{"jsonrpc", "2.0"}, {"method", "notifications/message"}}, "e1")
                                  + "data: not json\n\n"
                                  + sseData(rpcResult(999, {}), "e2") // someone else's answer
                                  + "id: e3\ndata: {\"jsonrpc\":\"2.0\",\ndata: \"id\":" + QByteArray::number(message["id"].toInt())
                                  + ",\"result\":" + QJsonDocument(echoResult("split")).toJson(QJsonDocument::Compact) + "}\n\n";
        return FakeReply::events(stream).bytewise();
    };
    h.connect();
    const auto result = h.call("echo");
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_EQ(result->content, echoResult("split")["content"].toArray());
}

TEST(MCPHTTPClient, AnswersServerRequestsInAStreamBeforeItsReply)
{
    Harness h;
    h.server->answer = [](const QJsonObject& message, const MCPHTTPRequest&) {
        if (!message.contains("method"))
            return FakeReply::withStatus(202); // our answers to the server's requests
        return FakeReply::events(sseData({{"jsonrpc", "2.0"}, {"id", "s1"}, {"method", "sampling/createMessage"}})
                                 + sseData({{"jsonrpc", "2.0"}, {"id", 5}, {"method", "ping"}})
                                 + sseData(rpcResult(message["id"], echoResult("after"))));
    };
    h.connect();
    ASSERT_TRUE(h.call("echo").has_value());
    ASSERT_TRUE(waitFor([&] { return h.http->posted().size() >= 5; }));
    const QList<QJsonObject> posted = h.http->posted();
    QJsonObject refused, pong;
    for (const QJsonObject& message : posted) {
        if (message["id"] == "s1")
            refused = message;
        if (message["id"] == 5 && !message.contains("method"))
            pong = message;
    }
    EXPECT_EQ(refused["error"].toObject()["code"].toInt(), JSONRPCError::methodNotFound);
    EXPECT_EQ(pong["result"].toObject(), QJsonObject{});
}

TEST(MCPHTTPClient, ResumesAStreamThatEndsEarlyWhenItCarriedIDs)
{
    Harness h;
    int resumed = 0;
    QJsonValue callID;
    h.server->answer = [&](const QJsonObject& message, const MCPHTTPRequest& request) {
        if (request.method == "GET") {
            ++resumed;
            EXPECT_EQ(request.header("Last-Event-ID"), "e7");
            EXPECT_EQ(request.header("Accept"), "text/event-stream");
            EXPECT_EQ(request.header("Mcp-Session-Id"), "session-1");
            return FakeReply::events(sseData(rpcResult(callID, echoResult("resumed")), "e8"));
        }
        callID = message["id"];
        FakeReply cut = FakeReply::events("retry: 150\nid: e7\ndata:\n\n");
        cut.failure = QStringLiteral("connection reset");
        return cut;
    };
    h.connect();
    QElapsedTimer elapsed;
    elapsed.start();
    const auto result = h.call("echo");
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_EQ(result->content[0]["text"], "resumed");
    EXPECT_EQ(resumed, 1);
    EXPECT_GE(elapsed.elapsed(), 150) << "the server's retry time is waited out";
}

TEST(MCPHTTPClient, AStreamThatEndsEarlyWithoutIDsFailsTheRequest)
{
    Harness h;
    h.server->answer = [](const QJsonObject&, const MCPHTTPRequest& request) {
        EXPECT_EQ(request.method, "POST") << "nothing to resume from";
        return FakeReply::events(sseData({{"jsonrpc", "2.0"}, {"method", "notifications/progress"}}));
    };
    h.connect();
    const auto result = h.call("echo");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "The MCP server ended its event stream before answering.");
}

TEST(MCPHTTPClient, ALostSessionIsRenewedOnceAndTheRequestSentAgain)
{
    Harness h;
    int lost = 0;
    h.server->answer = [&](const QJsonObject& message, const MCPHTTPRequest& request) {
        if (request.header("Mcp-Session-Id") == "session-1") {
            ++lost;
            return FakeReply::withStatus(404);
        }
        return FakeReply::json(rpcResult(message["id"], echoResult("renewed")));
    };
    h.connect();
    h.server->session = "session-2";
    const auto result = h.call("echo");
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(h.transport->sessionID(), "session-2");
    QStringList methods;
    for (const QJsonObject& message : h.http->posted())
        methods.append(message["method"].toString());
    EXPECT_EQ(methods, (QStringList{"initialize", "notifications/initialized", "tools/call", "initialize",
                                    "notifications/initialized", "tools/call"}));

    // A session lost again right after renewal is not renewed a second time for that request.
    h.server->answer = [](const QJsonObject&, const MCPHTTPRequest&) { return FakeReply::withStatus(404); };
    const auto again = h.call("echo");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().code, 404);
}

TEST(MCPHTTPClient, HTTPRefusalsBecomeClearErrors)
{
    struct Case {
        int status;
        MCPClientError::Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {401, MCPClientError::Kind::unauthorized, "The MCP server requires authorisation (HTTP 401)."},
        {402, MCPClientError::Kind::http, "The MCP server requires a paid plan for this request (HTTP 402)."},
        {403, MCPClientError::Kind::unauthorized, "The MCP server refused access (HTTP 403)."},
        {500, MCPClientError::Kind::http, "The MCP server answered HTTP 500."},
    };
    for (const Case& c : cases) {
        Harness h;
        h.server->answer = [&c](const QJsonObject&, const MCPHTTPRequest&) { return FakeReply::withStatus(c.status); };
        h.connect();
        const auto result = h.call("echo");
        ASSERT_FALSE(result.has_value()) << c.status;
        EXPECT_EQ(result.error().kind, c.kind) << c.status;
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(result.error().code, c.status);
    }
}

TEST(MCPHTTPClient, AReplyPastFourMebibytesDropsTheConnection)
{
    for (const bool stream : {false, true}) {
        Harness h;
        h.server->answer = [stream](const QJsonObject& message, const MCPHTTPRequest&) {
            const QByteArray head = stream ? "data: " : "";
            QByteArray body = head + "{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(message["id"].toInt())
                + ",\"result\":{\"content\":[],\"pad\":\"";
            body += QByteArray(kMCPMaxMessageBytes + 1 - body.size() - 3, 'x') + "\"}}";
            EXPECT_EQ(body.size(), kMCPMaxMessageBytes + 1);
            FakeReply reply = stream ? FakeReply::events({}) : FakeReply::json({});
            reply.pieces = {body.left(1 << 20), body.mid(1 << 20)};
            return reply;
        };
        h.connect();
        const auto result = h.call("echo");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, MCPClientError::Kind::tooLarge);
        EXPECT_EQ(result.error().message, "The MCP server sent a reply larger than 4 MiB; the connection was dropped.");
        EXPECT_FALSE(h.client->isConnected());
        EXPECT_FALSE(h.call("echo").has_value()) << "the connection stays dropped";
    }
}

TEST(MCPHTTPClient, AStreamWithoutAFirstEventTimesOut)
{
    MCPStreamableHTTPOptions options;
    options.firstEventTimeout = std::chrono::milliseconds(100);
    Harness h(options);
    h.server->answer = [](const QJsonObject&, const MCPHTTPRequest&) {
        FakeReply reply = FakeReply::events({});
        reply.hang = true;
        return reply;
    };
    h.connect();
    const auto result = h.call("echo");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "The MCP server opened an event stream but sent no event.");
    EXPECT_GE(h.http->cancelled, 1);
}

TEST(MCPHTTPClient, RefusesAnUnsupportedProtocolVersion)
{
    Harness h;
    h.server->initialize = initializeResult(QStringLiteral("2099-01-01"));
    Outcome<MCPInitializeResult> connected;
    h.client->connectToServer(connected.callback());
    ASSERT_FALSE(connected.wait().has_value());
    EXPECT_EQ(connected.wait().error().kind, MCPClientError::Kind::protocol);
    EXPECT_TRUE(connected.wait().error().message.contains("2099-01-01"));
    EXPECT_FALSE(h.client->isConnected());
}

TEST(MCPHTTPClient, StrictModeSendsNoToolRequestToAServerWithoutTools)
{
    Harness h;
    h.server->initialize = initializeResult(QStringLiteral("2025-06-18"), false);
    h.connect();
    const qsizetype sent = h.http->requests.size();
    Outcome<MCPToolsPage> page;
    h.client->listTools(std::nullopt, page.callback());
    ASSERT_FALSE(page.wait().has_value());
    EXPECT_EQ(page.wait().error().kind, MCPClientError::Kind::capability);
    EXPECT_FALSE(h.call("echo").has_value());
    EXPECT_EQ(h.http->requests.size(), sent);
}

TEST(MCPHTTPClient, PagingStopsWhenTheServerRepeatsACursor)
{
    Harness h;
    h.server->answer = [](const QJsonObject& message, const MCPHTTPRequest&) {
        const QString cursor = message["params"]["cursor"].toString();
        const QString next = cursor.isEmpty() ? "a" : cursor == "a" ? "b" : "a";
        const QJsonObject tool{{"name", "tool-" + (cursor.isEmpty() ? QStringLiteral("first") : cursor)}, {"inputSchema", QJsonObject{}}};
        return FakeReply::json(rpcResult(message["id"], {{"tools", QJsonArray{tool}}, {"nextCursor", next}}));
    };
    h.connect();
    Outcome<QList<QJsonObject>> tools;
    h.client->listAllTools(tools.callback());
    ASSERT_TRUE(tools.wait().has_value());
    QStringList names;
    for (const QJsonObject& tool : *tools.wait())
        names.append(tool["name"].toString());
    EXPECT_EQ(names, (QStringList{"tool-first", "tool-a", "tool-b"}));
}

TEST(MCPHTTPClient, ReadsToolResultsAndServerErrors)
{
    Harness h;
    h.server->answer = [](const QJsonObject& message, const MCPHTTPRequest&) {
        const QString name = message["params"]["name"].toString();
        if (name == "structured")
            return FakeReply::json(rpcResult(message["id"], {{"content", QJsonArray{}}, {"isError", true},
                                                              {"structuredContent", QJsonObject{{"n", 1}}}}));
        if (name == "bad")
            return FakeReply::json(rpcResult(message["id"], {{"content", "not a list"}}));
        return FakeReply::json({{"jsonrpc", "2.0"}, {"id", message["id"]},
                                {"error", QJsonObject{{"code", -32602}, {"message", "Unknown tool: " + name}}}});
    };
    h.connect();
    const auto structured = h.call("structured");
    ASSERT_TRUE(structured.has_value());
    EXPECT_EQ(structured->isError, true);
    EXPECT_EQ(structured->structuredContent, (QJsonObject{{"n", 1}}));
    const auto bad = h.call("bad");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, MCPClientError::Kind::protocol);
    const auto missing = h.call("missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, MCPClientError::Kind::server);
    EXPECT_EQ(missing.error().code, -32602);
    EXPECT_EQ(missing.error().message, "Unknown tool: missing");
}

TEST(MCPHTTPClient, DisconnectFailsWhatIsStillWaiting)
{
    Harness h;
    h.server->answer = [](const QJsonObject&, const MCPHTTPRequest&) {
        FakeReply reply = FakeReply::events(": waiting\n");
        reply.hang = true;
        return reply;
    };
    h.connect();
    Outcome<MCPCallToolResult> pending;
    h.client->callTool("echo", std::nullopt, pending.callback());
    ASSERT_TRUE(waitFor([&] { return h.http->requests.size() == 3; }));
    h.client->disconnectFromServer();
    ASSERT_FALSE(pending.wait().has_value());
    EXPECT_EQ(pending.wait().error().kind, MCPClientError::Kind::closed);
}
