// The key-check MCP client against a scripted MCP server: headers and ids, JSON and event
// stream replies, the HTTP statuses and JSON-RPC errors it words, tools/list paging with its
// bounds, and what tools/call returns.
#include "support/ExpectedEquality.h"
#include "plugins/MCPStreamableHTTPClient.h"
#include "FakeKeyCheckServer.h"
#include "support/EventLoopWait.h"
#include "support/TestHTTPSHost.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

using Sent = SentKeyCheck;
using FakeServer = FakeKeyCheckServer;

PinnedHttpResponse json(const QJsonObject& object, PinnedHttpHeaders extra = {}) { return jsonAnswer(object, std::move(extra)); }

// The content type is what makes the client read the body as an event stream and not as one JSON
// document.
PinnedHttpResponse events(const QByteArray& stream) { return {200, {{"Content-Type", "text/event-stream"}}, stream}; }

QJsonObject result(const QJsonObject& message, const QJsonObject& value) { return rpcResult(message, value); }

// Numbers the tools from the given start, so toolsPage(200, 100, "c1") holds tool_200 to tool_299.
// nextCursor is left out when there is no cursor, which tells the client that this is the last
// page.
QJsonObject toolsPage(int from, int count, std::optional<QString> cursor)
{
    QJsonArray tools;
    for (int i = 0; i < count; ++i)
        tools.append(QJsonObject{{"name", QStringLiteral("tool_%1").arg(from + i)}});
    QJsonObject page{{"tools", tools}};
    if (cursor)
        page["nextCursor"] = *cursor;
    return page;
}

// Compares names without regard to case and returns the first match. A missing header and one with
// an empty value both give an empty result, so tests for absence use hasHeader.
QByteArray header(const PinnedHttpRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool hasHeader(const PinnedHttpRequest& request, const QByteArray& name)
{
    for (const auto& entry : request.headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The outer optional says whether the callback ran, the inner one holds the error, and an empty
// inner one means success. There is no event loop here, so the transport has to answer within the
// call. If it doesn't, the caller gets an unreachable error and not a false success.
std::optional<PluginConnectionError> initialize(MCPStreamableHTTPClient& client)
{
    std::optional<std::optional<PluginConnectionError>> outcome;
    client.initialize([&](std::optional<PluginConnectionError> error) { outcome = error; });
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(PluginConnectionError::unreachable("no answer"));
}

// Works like initialize above: the answer must be there when the call returns, and a missing one
// becomes an error.
Expected<QStringList, PluginConnectionError> listTools(MCPStreamableHTTPClient& client)
{
    std::optional<Expected<QStringList, PluginConnectionError>> outcome;
    client.listTools([&](Expected<QStringList, PluginConnectionError> names) { outcome = std::move(names); });
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(unexpected(PluginConnectionError::unreachable("no answer")));
}

// Sends the fixed arguments {"q": 1}, which the tool call test checks on the server's side.
Expected<QJsonObject, PluginConnectionError> callTool(MCPStreamableHTTPClient& client, const QString& name)
{
    std::optional<Expected<QJsonObject, PluginConnectionError>> outcome;
    client.callTool(name, QJsonObject{{"q", 1}}, [&](Expected<QJsonObject, PluginConnectionError> value) { outcome = std::move(value); });
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(unexpected(PluginConnectionError::unreachable("no answer")));
}

// The name "Cloudflare" is what the expected messages contain. The client takes its transport from
// the server, so the tests declare the server first and the client is destroyed before it.
MCPStreamableHTTPClient makeClient(FakeServer& server, QString key = QStringLiteral("sk-1"),
                                   std::optional<QString> hint = std::nullopt)
{
    return MCPStreamableHTTPClient(QUrl("https://mcp.vendor.test/mcp"), std::move(key), QStringLiteral("Cloudflare"),
                                   std::move(hint), server.transport());
}

} // namespace

TEST(MCPKeyCheckClient, HandshakeCarriesKeySessionAndIds)
{
    FakeServer server;
    server.handler = [](const QJsonObject& message) -> Expected<PinnedHttpResponse, MCPKeyCheckTransportError> {
        // The session id arrives with the handshake reply, and the client has to keep it for all
        // that follows.
        if (message["method"] == "initialize")
            return json(result(message, {{"protocolVersion", "2025-03-26"}}), {{"Mcp-Session-Id", "s-9"}});
        if (!message.contains("id"))
            return PinnedHttpResponse{202, {}, {}};
        // A later reply with another session id changes nothing.
        return json(result(message, toolsPage(0, 2, std::nullopt)), {{"Mcp-Session-Id", "other"}});
    };
    auto client = makeClient(server);
    EXPECT_FALSE(initialize(client));
    EXPECT_EQ(client.sessionID(), "s-9");
    ASSERT_TRUE(listTools(client).has_value());
    ASSERT_TRUE(listTools(client).has_value());
    EXPECT_EQ(client.sessionID(), "s-9");

    // One initialize, one notification and two listings. The notification takes no id, which is
    // why the listings carry 2 and 3 and not 3 and 4.
    ASSERT_EQ(server.sent.size(), 4);
    const QJsonObject hello = server.sent[0].message;
    EXPECT_EQ(hello["id"], 1);
    EXPECT_EQ(hello["params"]["protocolVersion"], "2025-03-26");
    EXPECT_EQ(hello["params"]["clientInfo"].toObject(), (QJsonObject{{"name", "QuorvantelOne"}, {"version", "0.1"}}));
    EXPECT_EQ(hello["params"]["capabilities"].toObject(), QJsonObject());
    // There is no session before the server has named one.
    EXPECT_FALSE(hasHeader(server.sent[0].request, "Mcp-Session-Id"));
    // Compares the whole message, so an id or params slipped into the notification would fail the
    // test.
    EXPECT_EQ(server.sent[1].message, (QJsonObject{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}));
    EXPECT_EQ(server.sent[2].message["id"], 2);
    EXPECT_EQ(server.sent[3].message["id"], 3);
    // Starts at 1 because the handshake goes out without a session. The last request also follows
    // a reply that said "other", so it shows that the first id stays in force.
    for (qsizetype i = 1; i < server.sent.size(); ++i)
        EXPECT_EQ(header(server.sent[i].request, "Mcp-Session-Id"), "s-9");
    for (const Sent& sent : server.sent) {
        EXPECT_EQ(sent.request.method, "POST");
        EXPECT_EQ(sent.request.url, "https://mcp.vendor.test/mcp");
        EXPECT_EQ(header(sent.request, "Authorization"), "Bearer sk-1");
        EXPECT_EQ(header(sent.request, "Accept"), "application/json, text/event-stream");
        EXPECT_EQ(header(sent.request, "Content-Type"), "application/json");
    }
}

TEST(MCPKeyCheckClient, AnEmptyKeySendsNoAuthorization)
{
    FakeServer server;
    server.handler = [](const QJsonObject& message) -> Expected<PinnedHttpResponse, MCPKeyCheckTransportError> {
        // Answers the notification with a result as well, and the handshake must still succeed.
        return json(result(message, {}));
    };
    auto client = makeClient(server, QString());
    EXPECT_FALSE(initialize(client));
    // No reply named a session, so there is none, as opposed to an empty one.
    EXPECT_FALSE(client.sessionID());
    // The header must be absent altogether, not sent as "Bearer" with nothing behind it.
    for (const Sent& sent : server.sent)
        EXPECT_FALSE(hasHeader(sent.request, "Authorization"));
}

TEST(MCPKeyCheckClient, StatusesAndTransportFailuresAreWorded)
{
    struct Case {
        const char* name;
        Expected<PinnedHttpResponse, MCPKeyCheckTransportError> answer;
        std::optional<QString> hint;
        PluginConnectionError expected;
    };
    // Statuses that concern the key or the plan become "rejected"; other bad statuses and
    // transport failures become "unreachable". The status is judged before the body, so the valid
    // result inside the 500 doesn't count. A plain transport text gets the "Couldn't reach"
    // prefix, while an error that is already worded passes through unchanged. The hint follows the
    // sentence after a blank. Bodies that hold an id use 1, the first id a new client gives out.
    const Case cases[] = {
        {"401", PinnedHttpResponse{401, {}, {}}, std::nullopt, PluginConnectionError::rejected("Cloudflare rejected this key.")},
        {"403 with hint", PinnedHttpResponse{403, {}, {}}, QStringLiteral("Check the token page."),
         PluginConnectionError::rejected("Cloudflare rejected this key. Check the token page.")},
        {"402", PinnedHttpResponse{402, {}, "{}"}, std::nullopt,
         PluginConnectionError::rejected("Cloudflare says this account's plan doesn't include MCP access.")},
        {"500 with a result body", PinnedHttpResponse{500, {{"Content-Type", "application/json"}}, R"({"id":1,"result":{}})"}, std::nullopt,
         PluginConnectionError::unreachable("Cloudflare answered HTTP 500.")},
        {"302", PinnedHttpResponse{302, {}, {}}, std::nullopt, PluginConnectionError::unreachable("Cloudflare answered HTTP 302.")},
        {"transport", unexpected(MCPKeyCheckTransportError(QStringLiteral("TLS handshake failed"))), std::nullopt,
         PluginConnectionError::unreachable("Couldn't reach Cloudflare: TLS handshake failed")},
        {"worded transport failure", unexpected(MCPKeyCheckTransportError(PluginConnectionError::rejected("as it came"))),
         std::nullopt, PluginConnectionError::rejected("as it came")},
        {"over 4 MiB", PinnedHttpResponse{200, {{"Content-Type", "application/json"}},
                                          QByteArray(MCPStreamableHTTPClient::kMaximumBodyBytes + 1, ' ')},
         std::nullopt, PluginConnectionError::unreachable("Cloudflare answered with more data than Quorvantel can check.")},
        {"rpc error without message", json({{"id", 1}, {"error", QJsonObject{{"code", -1}}}}), std::nullopt,
         PluginConnectionError::rejected("Cloudflare refused the connection.")},
        {"rpc error message", json({{"id", 1}, {"error", QJsonObject{{"message", "Plan expired"}}}}), std::nullopt,
         PluginConnectionError::rejected("Plan expired")},
    };
    for (const Case& c : cases) {
        FakeServer server;
        server.handler = [&](const QJsonObject& message) -> Expected<PinnedHttpResponse, MCPKeyCheckTransportError> {
            // Requests after the handshake would be answered normally, so a notification sent by
            // mistake would show up in the count below and not as another error.
            return message["method"] == "initialize" ? c.answer : json(result(message, {}));
        };
        auto client = MCPStreamableHTTPClient(QUrl("https://mcp.vendor.test/mcp"), "k", "Cloudflare", c.hint, server.transport());
        const auto error = initialize(client);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, c.expected) << c.name << ": " << error->payload().toStdString();
        // The handshake request must be the only one sent.
        EXPECT_EQ(server.sent.size(), 1) << c.name << ": a failed handshake sends no notification";
        EXPECT_FALSE(client.sessionID()) << c.name;
    }
}

TEST(MCPKeyCheckClient, ExactlyFourMebibytesIsStillRead)
{
    FakeServer server;
    server.handler = [](const QJsonObject& message) -> Expected<PinnedHttpResponse, MCPKeyCheckTransportError> {
        QByteArray body = QJsonDocument(result(message, {})).toJson(QJsonDocument::Compact);
        // Blanks after the JSON text are allowed whitespace, so the body can be filled up to
        // exactly the limit and still parse. Together with the case of one byte more in the table
        // above this fixes the limit as inclusive.
        body += QByteArray(MCPStreamableHTTPClient::kMaximumBodyBytes - body.size(), ' ');
        return PinnedHttpResponse{200, {{"Content-Type", "application/json"}}, body};
    };
    auto client = makeClient(server);
    EXPECT_FALSE(initialize(client));
}

TEST(MCPKeyCheckClient, EventStreamsAreReadLineByLine)
{
    // Carries id 1, the same as the request sent in the loop, so it is the reply that should be
    // picked whenever its line can be read.
    const QByteArray hello = R"({"jsonrpc":"2.0","id":1,"result":{"tag":"hello"}})";
    struct Case {
        const char* name;
        QByteArray stream;
        // An empty object stands for a stream in which no message was found; that is still an
        // answer and not an error.
        QJsonObject expected; // the picked reply
    };
    // Each data line is parsed by itself, so an object split over two lines is lost. The message
    // with the request's id wins, wherever it stands; without one the last message is taken, here
    // id 8. The field name must be exactly "data" right before the colon. CR, form feed and
    // vertical tab end a line as LF does, so {"id":5} and the reply after it are two messages. A
    // single byte that isn't UTF-8 spoils the whole stream, even the good line before it.
    const Case cases[] = {
        {"response before a notification", "event: message\ndata: " + hello + "\n\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"note\"}\n\n",
         QJsonDocument::fromJson(hello).object()},
        {"no matching id takes the last", "data: {\"id\":7,\"n\":1}\r\ndata: {\"id\":8,\"n\":2}\r\n\r\n", QJsonObject{{"id", 8}, {"n", 2}}},
        {"no blank after the colon", "data:" + hello + "\n", QJsonDocument::fromJson(hello).object()},
        {"several blanks and tabs", "data: \t   " + hello + " \t\n", QJsonDocument::fromJson(hello).object()},
        {"no-break space trimmed", "data:\u00a0" + hello + "\u2028", QJsonDocument::fromJson(hello).object()},
        {"capitals ignored", "DATA: " + hello + "\n", QJsonObject()},
        {"blank before the colon ignored", "data : " + hello + "\n", QJsonObject()},
        {"split object lost", "data: {\"jsonrpc\":\"2.0\",\ndata: \"id\":1}\n", QJsonObject()},
        {"form feed and vertical tab break lines", "data: {\"id\":5}\fdata: " + hello + "\vretry: 10", QJsonDocument::fromJson(hello).object()},
        {"CR alone breaks lines", "id: 3\rdata: " + hello + "\r", QJsonDocument::fromJson(hello).object()},
        {"invalid UTF-8 yields nothing", "data: " + hello + "\n\xff\n", QJsonObject()},
        {"arrays are not messages", "data: [" + hello + "]\n", QJsonObject()},
    };
    for (const Case& c : cases) {
        FakeServer server;
        server.handler = [&](const QJsonObject&) -> Expected<PinnedHttpResponse, MCPKeyCheckTransportError> {
            return events(c.stream);
        };
        auto client = makeClient(server);
        std::optional<MCPStreamableHTTPClient::Reply> reply;
        // Calls send directly because initialize reports just an error or none, and this test
        // needs the message that was picked. An error leaves reply empty and stops the test at the
        // assertion below.
        client.send(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}},
                    [&](Expected<MCPStreamableHTTPClient::Reply, PluginConnectionError> r) { reply = r ? std::optional(*r) : std::nullopt; });
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->message, c.expected) << c.name;
    }
    // A content type without the event-stream marker reads the body as one JSON document;
    // a batch (an array) is no message.
    FakeServer batch;
    batch.handler = [&](const QJsonObject&) -> Expected<PinnedHttpResponse, MCPKeyCheckTransportError> {
        return PinnedHttpResponse{200, {{"Content-Type", "application/json"}}, "[" + hello + "]"};
    };
    auto client = makeClient(batch);
    std::optional<QJsonObject> picked;
    client.send(QJsonObject{{"id", 1}}, [&](Expected<MCPStreamableHTTPClient::Reply, PluginConnectionError> r) { picked = r->message; });
    // An optional that was never filled doesn't equal an empty object, so this also shows that the
    // callback ran.
    EXPECT_EQ(picked, QJsonObject());
}

TEST(MCPKeyCheckClient, EmptyRepliesAndRPCErrorsOfEachOperation)
{
    FakeServer server;
    // Captured by reference, so the test changes the server's answers between calls without
    // building a new client.
    QJsonObject reply; // what the server sends after the handshake; empty sends an empty body
    server.handler = [&](const QJsonObject& message) -> Expected<PinnedHttpResponse, MCPKeyCheckTransportError> {
        if (message["method"] == "initialize" || reply.isEmpty())
            return PinnedHttpResponse{200, {}, {}};
        QJsonObject answer = reply;
        // Copies the request's id into the reply, so that it belongs to the call being made
        // whatever ids were used before.
        answer["id"] = message["id"];
        return json(answer);
    };
    auto client = makeClient(server);
    EXPECT_FALSE(initialize(client)) << "an empty handshake reply is enough";
    // A missing result counts as a fault in reaching the server, "unreachable", whereas an error
    // object from the server is a refusal, "rejected". The text names the method for a listing but
    // the tool for a call.
    EXPECT_EQ(listTools(client).error(), PluginConnectionError::unreachable("Cloudflare answered tools/list without a result."));
    EXPECT_EQ(callTool(client, "whoami").error(), PluginConnectionError::unreachable("Cloudflare answered whoami without a result."));

    // A code without a message gives the client's own sentence; with a message, the server's words
    // are passed on as they are.
    reply = {{"error", QJsonObject{{"code", -32601}}}};
    EXPECT_EQ(listTools(client).error(), PluginConnectionError::rejected("Cloudflare refused tools/list."));
    EXPECT_EQ(callTool(client, "whoami").error(), PluginConnectionError::rejected("Cloudflare refused whoami."));
    reply = {{"error", QJsonObject{{"message", "Token lacks scope"}}}};
    EXPECT_EQ(listTools(client).error(), PluginConnectionError::rejected("Token lacks scope"));
    // An error that is not an object is no error.
    reply = {{"error", "nope"}, {"result", toolsPage(0, 1, std::nullopt)}};
    // The string under "error" is passed over and the result beside it is used.
    EXPECT_EQ(listTools(client).value_or(QStringList()), QStringList{"tool_0"});
}

TEST(MCPKeyCheckClient, ToolListingPagesWithinItsBounds)
{
    struct Case {
        const char* name;
        // The page number counts from zero, in the order in which requests arrive.
        std::function<QJsonObject(int page, const QJsonObject& params)> page;
        int expectedNames;
        int expectedRequests;
    };
    // Paging ends on whichever bound comes first. In the first case 200 + 100 reaches 300 names,
    // so the cursor "c1" isn't followed. In the second the reply to "same" names "same" again, so
    // it stops after two requests. Empty pages add no names, yet they count towards the 25. In the
    // last case the number and the bare string are skipped, and a nextCursor that isn't a string
    // is taken as no cursor.
    const Case cases[] = {
        {"200 then 100 stops at 300 despite a cursor",
         [](int page, const QJsonObject&) { return toolsPage(page * 200, page == 0 ? 200 : 100, QStringLiteral("c%1").arg(page)); }, 300, 2},
        {"a repeating cursor", [](int page, const QJsonObject&) { return toolsPage(page, 1, QStringLiteral("same")); }, 2, 2},
        {"endless fresh cursors stop after 25 pages",
         [](int page, const QJsonObject&) { return toolsPage(page, 1, QStringLiteral("c%1").arg(page)); }, 25, 25},
        {"endless empty pages", [](int page, const QJsonObject&) { return toolsPage(0, 0, QStringLiteral("c%1").arg(page)); }, 0, 25},
        {"malformed entries skipped",
         [](int, const QJsonObject&) {
             return QJsonObject{{"tools", QJsonArray{QJsonObject{{"name", 3}}, "bare", QJsonObject{{"name", "ok"}}}}, {"nextCursor", 5}};
         },
         1, 1},
    };
    for (const Case& c : cases) {
        FakeServer server;
        int pages = 0;
        server.handler = [&](const QJsonObject& message) -> Expected<PinnedHttpResponse, MCPKeyCheckTransportError> {
            // Advances the page on each request, so a client that asked once too often would show
            // in the request count.
            return json(result(message, c.page(pages++, message["params"].toObject())));
        };
        auto client = makeClient(server);
        // Lists without a handshake, so the first page has id 1 and the request at index i has id
        // i + 1.
        const auto names = listTools(client);
        ASSERT_TRUE(names.has_value()) << c.name;
        EXPECT_EQ(names->size(), c.expectedNames) << c.name;
        EXPECT_EQ(server.sent.size(), c.expectedRequests) << c.name;
        // Each page after the first names the cursor of the page before, under a fresh id.
        for (qsizetype i = 1; i < server.sent.size(); ++i) {
            // The first request is left out because it has no cursor to give.
            EXPECT_EQ(server.sent[i].message["params"].toObject().keys(), QStringList{"cursor"}) << c.name;
            EXPECT_EQ(server.sent[i].message["id"].toInt(), i + 1) << c.name;
        }
    }
}

TEST(MCPKeyCheckClient, ToolCallResults)
{
    // The text is itself a JSON object, which the client unpacks and returns in place of the
    // surrounding result.
    const QJsonObject text{{"type", "text"}, {"text", R"({"account":"acme"})"}};
    struct Case {
        const char* name;
        QJsonObject result;
        Expected<QJsonObject, PluginConnectionError> expected;
    };
    // Text that isn't JSON, and below it JSON that isn't an object. With either the caller gets
    // the whole result back, content list included.
    const QJsonObject plain{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "hello there"}}}}};
    const QJsonObject array{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "[1,2]"}}}}};
    // Structured content goes first, even when the text also holds an object. Otherwise the text
    // entry is used, and the image before it is passed over. isError has to be the boolean true:
    // the string "true" leaves the call a success. A real error takes its words from the text, or
    // names the tool if there is none.
    const Case cases[] = {
        {"structured content wins", {{"structuredContent", QJsonObject{{"id", 1}}}, {"content", QJsonArray{text}}}, QJsonObject{{"id", 1}}},
        {"text holding an object", {{"content", QJsonArray{QJsonObject{{"type", "image"}}, text}}}, QJsonObject{{"account", "acme"}}},
        {"plain words give the result", plain, plain},
        {"a JSON array gives the result", array, array},
        {"isError with text", {{"isError", true}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "No such zone"}}}}},
         unexpected(PluginConnectionError::rejected("No such zone"))},
        {"isError without text", {{"isError", true}}, unexpected(PluginConnectionError::rejected("Cloudflare refused zones_list."))},
        {"isError not a boolean", {{"isError", "true"}, {"content", QJsonArray{text}}}, QJsonObject{{"account", "acme"}}},
    };
    for (const Case& c : cases) {
        FakeServer server;
        server.handler = [&](const QJsonObject& message) -> Expected<PinnedHttpResponse, MCPKeyCheckTransportError> {
            // Checked inside the server because the client's answer doesn't show what was sent.
            EXPECT_EQ(message["params"].toObject(), (QJsonObject{{"name", "zones_list"}, {"arguments", QJsonObject{{"q", 1}}}}));
            return json(result(message, c.result));
        };
        auto client = makeClient(server);
        EXPECT_EQ(callTool(client, "zones_list"), c.expected) << c.name;
    }
}

// A transport may answer long after the client has been destroyed. The client has to notice that,
// or the late reply would work on an object that no longer exists.
TEST(MCPKeyCheckClient, AReplyAfterTheClientIsGoneIsDropped)
{
    MCPKeyCheckTransportReply held;
    bool answered = false;
    {
        // Keeps the reply function instead of calling it, so the request is still open when the
        // block ends and the client goes.
        MCPStreamableHTTPClient client(QUrl("https://mcp.vendor.test/mcp"), "k", "Cloudflare", std::nullopt,
                                       [&](PinnedHttpRequest, MCPKeyCheckTransportReply reply) { held = std::move(reply); });
        client.listTools([&](Expected<QStringList, PluginConnectionError>) { answered = true; });
    }
    // The reply is a valid one for request 1, so the silence can't be put down to bad content.
    held(PinnedHttpResponse{200, {}, R"({"id":1,"result":{"tools":[]}})"});
    EXPECT_FALSE(answered);
}

// The connectors' own transport, over HTTPS to a real peer: an event-stream handshake, then a
// listing whose body is one byte past the limit, then a host that is not there.
TEST(MCPKeyCheckClient, ThePinnedTransportCarriesTheCheck)
{
    HTTPSHost host;
    QList<QByteArray> authorizations;
    host.handler = [&](const QByteArray&, const QString&, const QByteArray& head, const QByteArray& body) {
        // Records one entry for each request, so the list at the end shows both how many were sent
        // and what key each carried.
        authorizations.append(headerOf(head, "Authorization"));
        const QJsonObject message = QJsonDocument::fromJson(body).object();
        if (message["method"] == "initialize")
            return HTTPSHost::Answer{200, "Content-Type: text/event-stream\r\nMcp-Session-Id: abc\r\n",
                                     "event: message\ndata: " + QJsonDocument(result(message, {})).toJson(QJsonDocument::Compact) + "\n\n"};
        if (!message.contains("id"))
            return HTTPSHost::Answer{202, {}, {}};
        // Reached by tools/list. The body is all blanks, and the complaint about its size shows
        // that the limit is applied before any attempt to parse it.
        return HTTPSHost::Answer{200, "Content-Type: application/json\r\n", QByteArray(MCPStreamableHTTPClient::kMaximumBodyBytes + 1, ' ')};
    };
    PinnedHttpConfiguration configuration;
    configuration.extraCACertificates = {TestTLS::shared().ca};
    auto pinned = std::make_shared<PinnedHttpClient>(configuration);
    // The pinned client refuses hosts outside its policy, so the loopback address and the port of
    // this server have to be named in it.
    PluginPinnedHTTP::Policy policy;
    policy.allowedHosts = {QStringLiteral("127.0.0.1")};
    policy.loopbackPort = host.port();
    QObject context;

    MCPStreamableHTTPClient client(QUrl(host.origin() + "/mcp"), "sk-live", "Cloudflare", std::nullopt,
                                   pinnedKeyCheckTransport(pinned, policy, &context));
    std::optional<std::optional<PluginConnectionError>> initialized;
    client.initialize([&](std::optional<PluginConnectionError> error) { initialized = error; });
    // Real network replies come through the event loop, so this test can't use the helpers above,
    // which expect the answer before the call returns.
    ASSERT_TRUE(waitFor([&] { return initialized.has_value(); }));
    EXPECT_FALSE(*initialized);
    EXPECT_EQ(client.sessionID(), "abc");

    std::optional<Expected<QStringList, PluginConnectionError>> listed;
    client.listTools([&](Expected<QStringList, PluginConnectionError> names) { listed = std::move(names); });
    ASSERT_TRUE(waitFor([&] { return listed.has_value(); }));
    EXPECT_EQ(listed->error(), PluginConnectionError::unreachable("Cloudflare answered with more data than Quorvantel can check."));
    // Three entries: the handshake, the notification and the listing, each with the key.
    EXPECT_EQ(authorizations, (QList<QByteArray>{"Bearer sk-live", "Bearer sk-live", "Bearer sk-live"}));

    // Moves the policy along with the address, so that both name port 1.
    policy.loopbackPort = 1;
    MCPStreamableHTTPClient absent(QUrl("https://127.0.0.1:1/mcp"), "k", "Cloudflare", std::nullopt,
                                   pinnedKeyCheckTransport(pinned, policy, &context));
    // Without the reset the earlier success would still be there and the wait below would end at
    // once.
    initialized.reset();
    absent.initialize([&](std::optional<PluginConnectionError> error) { initialized = error; });
    ASSERT_TRUE(waitFor([&] { return initialized.has_value(); }));
    ASSERT_TRUE(*initialized);
    // The part after the prefix comes from the transport, so just the kind and the opening words
    // are compared.
    EXPECT_EQ((*initialized)->kind(), PluginConnectionError::Kind::unreachable);
    EXPECT_TRUE((*initialized)->payload().startsWith("Couldn't reach Cloudflare: ")) << (*initialized)->payload().toStdString();
}
