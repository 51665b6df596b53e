// JSON-RPC messages, the MCP values and tool descriptor files, without a network.
#include "mcp/JSONRPCMessage.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPToolDescriptor.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace qv;

namespace {

QJsonValue parseValue(const QByteArray& json)
{
    return QJsonDocument::fromJson("[" + json + "]").array().at(0);
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

} // namespace

TEST(JSONRPC, ReadsIdsOnlyAsStringsAndSafeIntegers)
{
    struct Case {
        const char* json;
        std::optional<JSONRPCID> id;
    };
    const Case cases[] = {
        {"\"abc\"", JSONRPCID{QStringLiteral("abc")}},
        {"\"\"", JSONRPCID{QString()}},
        {"\"7\"", JSONRPCID{QStringLiteral("7")}},
        {"0", JSONRPCID{qint64(0)}},
        {"-12", JSONRPCID{qint64(-12)}},
        {"1.0", JSONRPCID{qint64(1)}},
        {"1e3", JSONRPCID{qint64(1000)}},
        {"9007199254740992", JSONRPCID{qint64(9007199254740992)}},
        {"-9007199254740992", JSONRPCID{qint64(-9007199254740992)}},
        {"9007199254740993", std::nullopt},
        {"-9007199254740993", std::nullopt},
        {"1e300", std::nullopt},
        {"1.5", std::nullopt},
        {"-0.25", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
        {"{}", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseJSONRPCID(parseValue(c.json)), c.id) << c.json;
        if (c.id)
            EXPECT_EQ(toJson(*c.id), parseValue(c.json).isString() ? parseValue(c.json) : QJsonValue(std::get<qint64>(*c.id)));
    }
}

TEST(JSONRPC, TellsRequestsNotificationsAndResponsesFromBrokenMessages)
{
    enum Kind { request, notification, response, refused };
    struct Case {
        const char* json;
        Kind kind;
        int code = 0;
        bool idKept = false;
    };
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", request},
        {R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"x"}})", request},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", notification},
        {R"({"jsonrpc":"2.0","id":3,"result":{}})", response},
        {R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"no"}})", response},
        {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", refused, JSONRPCError::invalidRequest, true},
        {R"({"id":1,"method":"ping"})", refused, JSONRPCError::invalidRequest, true},
        {R"({"jsonrpc":2.0,"id":1,"method":"ping"})", refused, JSONRPCError::invalidRequest, true},
        {R"({"jsonrpc":"2.0","id":1})", refused, JSONRPCError::invalidRequest, true},
        {R"({"jsonrpc":"2.0","id":1,"method":7})", refused, JSONRPCError::invalidRequest, true},
        {R"({"jsonrpc":"2.0","id":1,"method":""})", refused, JSONRPCError::invalidRequest, true},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", refused, JSONRPCError::invalidRequest},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", refused, JSONRPCError::invalidRequest},
        {R"({"jsonrpc":"2.0","id":9007199254740993,"method":"ping"})", refused, JSONRPCError::invalidRequest},
        {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", refused, JSONRPCError::invalidRequest},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[1]})", refused, JSONRPCError::invalidParams, true},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":"x"})", refused, JSONRPCError::invalidParams, true},
        {R"({"jsonrpc":"2.0","method":"notifications/x","params":null})", refused, JSONRPCError::invalidParams},
        {R"({"jsonrpc":"2.0"})", refused, JSONRPCError::invalidRequest},
        {R"([])", refused, JSONRPCError::invalidRequest},
        {R"("ping")", refused, JSONRPCError::invalidRequest},
    };
    for (const Case& c : cases) {
        const auto message = parseJSONRPCMessage(parseValue(c.json));
        if (c.kind == refused) {
            ASSERT_FALSE(message.has_value()) << c.json;
            EXPECT_EQ(message.error().error.code, c.code) << c.json;
            EXPECT_EQ(message.error().id.has_value(), c.idKept) << c.json;
        } else {
            ASSERT_TRUE(message.has_value()) << c.json << " " << message.error().error.message.toStdString();
            EXPECT_EQ(int(message->index()), int(c.kind)) << c.json;
        }
    }
}

TEST(JSONRPC, AnswersEchoTheIdInTheFormItCameIn)
{
    EXPECT_EQ(compact(jsonRPCResult(JSONRPCID{QStringLiteral("7")}, {})), R"({"id":"7","jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(compact(jsonRPCResult(JSONRPCID{qint64(-9007199254740992)}, {})),
              R"({"id":-9007199254740992,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(compact(jsonRPCError(std::nullopt, {JSONRPCError::parseError, QStringLiteral("Parse error"), {}})),
              R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
}

TEST(MCPValues, EncodeOnlyTheFieldsThatAreSet)
{
    EXPECT_EQ(compact(MCPCallToolResult::text(QStringLiteral("hi")).toJson()), R"({"content":[{"text":"hi","type":"text"}]})");
    MCPCallToolResult failed = MCPCallToolResult::text(QStringLiteral("no"), true);
    failed.structuredContent = QJsonObject{{QStringLiteral("n"), 1}};
    EXPECT_EQ(compact(failed.toJson()), R"({"content":[{"text":"no","type":"text"}],"isError":true,"structuredContent":{"n":1}})");

    MCPInitializeResult init{QStringLiteral("2025-06-18"), {QStringLiteral("S"), QStringLiteral("1"), {}}, false};
    EXPECT_EQ(compact(init.toJson()),
              R"({"capabilities":{},"protocolVersion":"2025-06-18","serverInfo":{"name":"S","version":"1"}})");
    init.offersTools = true;
    init.server.instructions = QStringLiteral("Use them.");
    EXPECT_EQ(compact(init.toJson()),
              R"({"capabilities":{"tools":{"listChanged":false}},"instructions":"Use them.","protocolVersion":"2025-06-18","serverInfo":{"name":"S","version":"1"}})");
}

// Requests straight to the server, answered synchronously or not at all.
TEST(MCPServerRequests, AnswersTheHandshakeAndTheToolsThroughItsHandlers)
{
    MCPServer server({QStringLiteral("S"), QStringLiteral("2"), {}});
    const auto ask = [&server](const char* method, const QJsonObject& params) {
        std::optional<QJsonObject> got;
        server.handleRequest({JSONRPCID{qint64(5)}, QString::fromLatin1(method), params},
                             [&got](QJsonObject answer) { got = std::move(answer); });
        return got;
    };

    // Without handlers it offers no tools.
    EXPECT_EQ(ask("tools/list", {})->value("error")["code"].toInt(), JSONRPCError::methodNotFound);
    EXPECT_EQ(ask("initialize", {{"protocolVersion", "2025-06-18"}})->value("result")["capabilities"].toObject(), QJsonObject{});

    std::optional<MCPReply<QList<MCPTool>>> heldList;
    server.setToolsListHandler([&heldList](MCPReply<QList<MCPTool>> reply) { heldList = std::move(reply); });
    server.setToolsCallHandler([](MCPToolCall call, MCPReply<MCPCallToolResult> reply) {
        reply(MCPCallToolResult::text(call.name + QLatin1Char(':') + QString::number(call.arguments.has_value())));
    });

    struct Version {
        const char* asked;
        const char* answered;
    };
    for (const Version v : {Version{"2024-11-05", "2024-11-05"}, Version{"2025-03-26", "2025-03-26"},
                            Version{"2025-06-18", "2025-06-18"}, Version{"2025-11-25", "2025-11-25"},
                            Version{"2099-01-01", "2025-11-25"}, Version{"", "2025-11-25"}}) {
        const auto answer = ask("initialize", {{"protocolVersion", v.asked}, {"capabilities", QJsonObject{}}});
        EXPECT_EQ(answer->value("result")["protocolVersion"].toString(), QLatin1String(v.answered)) << v.asked;
    }
    EXPECT_EQ(ask("initialize", {})->value("error")["code"].toInt(), JSONRPCError::invalidParams);
    EXPECT_EQ(ask("ping", {})->value("result").toObject(), QJsonObject{});

    // The list waits for its handler, and a reply dropped unanswered becomes an internal error.
    std::optional<QJsonObject> first;
    server.handleRequest({JSONRPCID{qint64(5)}, QStringLiteral("tools/list"), {}},
                         [&first](QJsonObject answer) { first = std::move(answer); });
    EXPECT_FALSE(first.has_value());
    std::optional<QJsonObject> late;
    server.handleRequest({JSONRPCID{QStringLiteral("L")}, QStringLiteral("tools/list"), {}},
                         [&late](QJsonObject answer) { late = std::move(answer); });
    ASSERT_FALSE(late.has_value());
    ASSERT_TRUE(first.has_value()) << "the handler let go of the first reply when it took the next";
    EXPECT_EQ(first->value("error")["code"].toInt(), JSONRPCError::internalError);
    heldList.reset();
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->value("id").toString(), "L");
    EXPECT_EQ(late->value("error")["code"].toInt(), JSONRPCError::internalError);

    EXPECT_EQ(ask("tools/call", {{"name", "x"}})->value("result")["content"][0]["text"].toString(), "x:0");
    EXPECT_EQ(ask("tools/call", {{"name", "x"}, {"arguments", QJsonObject{}}})->value("result")["content"][0]["text"].toString(), "x:1");
    EXPECT_EQ(ask("tools/call", {})->value("error")["code"].toInt(), JSONRPCError::invalidParams);
    EXPECT_EQ(ask("tools/call", {{"name", 3}})->value("error")["code"].toInt(), JSONRPCError::invalidParams);
    EXPECT_EQ(ask("tools/call", {{"name", "x"}, {"arguments", "y"}})->value("error")["code"].toInt(), JSONRPCError::invalidParams);
    EXPECT_EQ(ask("resources/list", {})->value("error")["code"].toInt(), JSONRPCError::methodNotFound);
}

TEST(MCPReplies, CountOnlyTheFirstAnswer)
{
    int calls = 0;
    std::optional<MCPReply<int>::Outcome> got;
    {
        MCPReply<int> reply([&](MCPReply<int>::Outcome outcome) {
            ++calls;
            got = std::move(outcome);
        });
        MCPReply<int> copy = reply;
        copy(4);
        reply(5);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got->value(), 4);
}

// ---- tool descriptor files

TEST(ToolDescriptors, LoadTheCompiledInToolsInNameOrder)
{
    const auto tools = loadMCPToolDescriptorFolder(QStringLiteral(":/qv/mcp-test/tools"));
    ASSERT_TRUE(tools.has_value()) << tools.error().text().toStdString();
    ASSERT_EQ(tools->size(), 2);
    EXPECT_EQ(tools->at(0).name, "echo");
    EXPECT_EQ(tools->at(0).title, "Echo");
    EXPECT_EQ(tools->at(0).inputSchema["required"].toArray(), QJsonArray{"text"});
    EXPECT_EQ(tools->at(1).name, "fail");
    EXPECT_FALSE(tools->at(1).title.has_value());
}

TEST(ToolDescriptors, RefuseEveryBrokenFileByName)
{
    struct Case {
        const char* json;
        const char* message; // a part of the refusal
    };
    const QByteArray long128(128, 'n');
    const QByteArray long129(129, 'n');
    const Case cases[] = {
        {R"({"description":"d","inputSchema":{"type":"object"}})", "missing key \"name\""},
        {R"({"name":"a","inputSchema":{"type":"object"}})", "missing key \"description\""},
        {R"({"name":"a","description":"d"})", "missing key \"inputSchema\""},
        {R"({"name":"","description":"d","inputSchema":{"type":"object"}})", "\"name\" must be 1 to 128"},
        {R"({"name":"has space","description":"d","inputSchema":{"type":"object"}})", "\"name\" must be 1 to 128"},
        {R"({"name":"a/b","description":"d","inputSchema":{"type":"object"}})", "\"name\" must be 1 to 128"},
        {R"({"name":"caf\u00e9","description":"d","inputSchema":{"type":"object"}})", "\"name\" must be 1 to 128"},
        {R"({"name":7,"description":"d","inputSchema":{"type":"object"}})", "\"name\" must be 1 to 128"},
        {R"({"name":"a","description":"d","inputSchema":[]})", "\"inputSchema\" must be a JSON object"},
        {R"({"name":"a","description":"d","inputSchema":"object"})", "\"inputSchema\" must be a JSON object"},
        {R"({"name":"a","description":"d","inputSchema":{"type":"string"}})", "\"inputSchema\" must have \"type\": \"object\""},
        {R"({"name":"a","description":"d","inputSchema":{}})", "\"inputSchema\" must have \"type\": \"object\""},
        {R"({"name":"a","description":"d","inputSchema":{"type":"object"},"outputSchema":{"type":"array"}})", "\"outputSchema\" must have"},
        {R"({"name":"a","description":5,"inputSchema":{"type":"object"}})", "\"description\" must be a string"},
        {R"({"name":"a","title":null,"description":"d","inputSchema":{"type":"object"}})", "\"title\" must be a string"},
        {R"({"name":"a","description":"d","inputSchema":{"type":"object"},"annotations":[]})", "\"annotations\" must be a JSON object"},
        {R"({"name":"a","description":"d","inputschema":{"type":"object"}})", "unknown key \"inputschema\""},
        {R"([{"name":"a"}])", "must hold one JSON object"},
        {R"({"name":"a",)", "not valid JSON"},
        {"", "not valid JSON"},
    };
    for (const Case& c : cases) {
        const auto tool = parseMCPToolDescriptor(QByteArray(c.json), QStringLiteral("tools/broken.json"));
        ASSERT_FALSE(tool.has_value()) << c.json;
        EXPECT_EQ(tool.error().file, "tools/broken.json");
        EXPECT_TRUE(tool.error().text().startsWith("tools/broken.json: ")) << tool.error().text().toStdString();
        EXPECT_TRUE(tool.error().message.contains(QLatin1String(c.message))) << c.json << " → " << tool.error().message.toStdString();
    }
    const auto longest = parseMCPToolDescriptor(R"({"name":")" + long128 + R"(","description":"","inputSchema":{"type":"object"}})", "x");
    ASSERT_TRUE(longest.has_value());
    EXPECT_EQ(longest->name.size(), 128);
    EXPECT_FALSE(parseMCPToolDescriptor(R"({"name":")" + long129 + R"(","description":"","inputSchema":{"type":"object"}})", "x"));
    EXPECT_TRUE(parseMCPToolDescriptor(R"({"name":"A-z_0.9","description":"","inputSchema":{"type":"object"}})", "x"));
}

TEST(ToolDescriptors, RefuseASetWithADuplicateNameOrAnUnreadableFile)
{
    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const QByteArray& json) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        return file.fileName();
    };
    const QString first = write("a.json", R"({"name":"same","description":"1","inputSchema":{"type":"object"}})");
    const QString second = write("b.json", R"({"name":"same","description":"2","inputSchema":{"type":"object"}})");

    auto tools = loadMCPToolDescriptorFolder(dir.path());
    ASSERT_FALSE(tools.has_value());
    EXPECT_EQ(tools.error().file, second);
    EXPECT_EQ(tools.error().message, QStringLiteral("the tool name \"same\" is already used by ") + first);

    tools = loadMCPToolDescriptors({first, dir.filePath("missing.json")});
    ASSERT_FALSE(tools.has_value());
    EXPECT_EQ(tools.error().file, dir.filePath("missing.json"));

    QTemporaryDir empty;
    EXPECT_EQ(loadMCPToolDescriptorFolder(empty.path()).error().message, "holds no tool descriptor");
    EXPECT_EQ(loadMCPToolDescriptorFolder(empty.filePath("none")).error().message, "no such folder");
}
