// Our MCP client against real servers: our own MCPServer over loopback HTTP, the official
// TypeScript SDK's server (JSON and event-stream replies, stateful sessions, one expired by
// the server) and its stdio server as a child process; and stdio servers that misbehave.
#include "MCPClientTestSupport.h"
#include "MCPNodeTools.h"
#include "MCPTestHost.h"

#include "mcp/MCPOAuthAuthorizer.h"
#include "mcp/MCPStdioTransport.h"
#include "mcp/MCPStreamableHTTPTransport.h"
#include "plugins/PinnedMCPHTTPClient.h"
#include "support/TestHTTPSHost.h"
#include "terminal/agents/ChildProcessHandle.h"

#include <QJsonArray>
#include <QProcess>
#include <QSslSocket>
#include <QUrlQuery>

using namespace qv;
using namespace qv::test;

namespace {

PluginPinnedHTTP::Policy loopbackPolicy(quint16 port)
{
    PluginPinnedHTTP::Policy policy;
    policy.allowedHosts = {QStringLiteral("127.0.0.1")};
    policy.allowLoopbackHTTP = true;
    policy.loopbackPort = port;
    return policy;
}

std::unique_ptr<MCPClient> httpClient(const QString& url, quint16 port, QList<QByteArray>* seen = nullptr)
{
    MCPStreamableHTTPOptions options;
    options.endpoint = url;
    options.requestModifier = [seen](MCPHTTPRequest& request) {
        if (seen)
            seen->append(request.method);
    };
    auto http = std::make_shared<PinnedMCPHTTPClient>(std::make_shared<PinnedHttpClient>(), loopbackPolicy(port));
    return std::make_unique<MCPClient>(MCPClient::Identity{"Quorvantel One", "0.1.0"},
                                       std::make_unique<MCPStreamableHTTPTransport>(http, options));
}

template <class T>
T expectValue(Outcome<T>& outcome)
{
    const auto& result = outcome.wait(20'000);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message.toStdString());
    return result ? *result : T{};
}

QString firstText(const MCPCallToolResult& result) { return result.content[0]["text"].toString(); }

QStringList toolNames(const QList<QJsonObject>& tools)
{
    QStringList names;
    for (const QJsonObject& tool : tools)
        names.append(tool["name"].toString());
    return names;
}

// The SDK's server in an HTTP mode, listening on a port of its own.
class SDKServer {
public:
    explicit SDKServer(const QString& mode)
    {
        m_port = startNodeServer(m_process, {sourceDir() + QStringLiteral("/tests/mcp/node/sdk-server.cjs"), nodeModulesHome(), mode}, m_out);
        EXPECT_NE(m_port, 0) << m_process.readAllStandardError().toStdString();
    }
    ~SDKServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/mcp").arg(m_port); }

private:
    QProcess m_process;
    QByteArray m_out;
    quint16 m_port = 0;
};

QStringList relayEnvironment()
{
    QStringList environment;
    for (const char* name : {"PATH", "HOME"})
        environment.append(QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name)));
    return environment;
}

std::unique_ptr<MCPClient> stdioClient(const QString& program, const QStringList& arguments)
{
    auto transport = MCPStdioTransport::launch(program, arguments, relayEnvironment());
    EXPECT_TRUE(transport.has_value()) << (transport ? "" : transport.error().toStdString());
    if (!transport)
        return nullptr;
    return std::make_unique<MCPClient>(MCPClient::Identity{"Quorvantel One", "0.1.0"}, std::move(*transport));
}

class MemoryTokens : public MCPOAuthTokenStorage {
public:
    std::optional<MCPOAuthTokens> tokens;
    std::optional<MCPOAuthTokens> load() override { return tokens; }
    void save(const MCPOAuthTokens& value) override { tokens = value; }
    void clear() override { tokens.reset(); }
};

} // namespace

TEST(MCPClientCounterpart, OurOwnServerOverLoopbackHTTP)
{
    MCPTestHost host;
    QList<QByteArray> seen;
    auto client = httpClient(host.url(), host.port(), &seen);
    Outcome<MCPInitializeResult> connected;
    client->connectToServer(connected.callback());
    const MCPInitializeResult hello = expectValue(connected);
    EXPECT_EQ(hello.protocolVersion, "2025-11-25");
    EXPECT_EQ(hello.server.name, "Quorvantel Test");
    EXPECT_EQ(hello.server.instructions, "Two tools for tests.");
    EXPECT_TRUE(hello.offersTools);

    Outcome<QList<QJsonObject>> tools;
    client->listAllTools(tools.callback());
    EXPECT_EQ(toolNames(expectValue(tools)), (QStringList{"echo", "fail"}));

    Outcome<MCPCallToolResult> echo, fail, missing;
    client->callTool("echo", QJsonObject{{"text", QString::fromUtf8("héllo ✓")}}, echo.callback());
    client->callTool("fail", std::nullopt, fail.callback());
    client->callTool("missing", QJsonObject{}, missing.callback());
    EXPECT_EQ(firstText(expectValue(echo)), QString::fromUtf8("héllo ✓"));
    EXPECT_EQ(expectValue(fail).isError, true);
    ASSERT_FALSE(missing.wait().has_value());
    EXPECT_EQ(missing.wait().error().code, JSONRPCError::invalidParams);

    Outcome<std::monostate> pinged;
    client->ping(pinged.callback());
    expectValue(pinged);
    bool closed = false;
    client->disconnectFromServer([&] { closed = true; });
    ASSERT_TRUE(waitFor([&] { return closed; }));
    // A stateless server issues no session, so there is nothing to DELETE.
    EXPECT_EQ(seen, (QList<QByteArray>{"POST", "POST", "POST", "POST", "POST", "POST", "POST"}));
}

TEST(MCPClientCounterpart, TheOfficialSDKServerInBothReplyModesWithAnExpiredSession)
{
    if (const auto missing = nodePackagesMissing({"sdk"}))
        GTEST_SKIP() << missing->toStdString();
    for (const char* mode : {"json", "sse"}) {
        SCOPED_TRACE(mode);
        SDKServer server(QString::fromLatin1(mode));
        ASSERT_NE(server.port(), 0);
        auto client = httpClient(server.url(), server.port());
        Outcome<MCPInitializeResult> connected;
        client->connectToServer(connected.callback());
        EXPECT_EQ(expectValue(connected).server.name, "sdk-test-server");
        auto* transport = static_cast<MCPStreamableHTTPTransport*>(client->transport());
        const QString firstSession = transport->sessionID();
        EXPECT_FALSE(firstSession.isEmpty());

        Outcome<QList<QJsonObject>> tools;
        client->listAllTools(tools.callback());
        EXPECT_EQ(toolNames(expectValue(tools)), (QStringList{"echo", "fail", "expire", "stats"}));
        Outcome<MCPCallToolResult> echo, fail;
        client->callTool("echo", QJsonObject{{"text", "round trip"}}, echo.callback());
        client->callTool("fail", QJsonObject{}, fail.callback());
        const MCPCallToolResult echoed = expectValue(echo);
        EXPECT_EQ(firstText(echoed), "round trip");
        EXPECT_EQ(echoed.structuredContent, (QJsonObject{{"echoed", "round trip"}}));
        EXPECT_EQ(expectValue(fail).isError, true);

        // The server forgets the session; the next call renews it and goes through.
        Outcome<MCPCallToolResult> expire, stats;
        client->callTool("expire", QJsonObject{}, expire.callback());
        expectValue(expire);
        client->callTool("stats", QJsonObject{}, stats.callback());
        const QJsonObject seen = QJsonDocument::fromJson(firstText(expectValue(stats)).toUtf8()).object();
        EXPECT_EQ(seen["initializations"].toInt(), 2);
        EXPECT_EQ(seen["protocolHeader"].toString(), "2025-11-25");
        EXPECT_NE(transport->sessionID(), firstSession);

        bool closed = false;
        client->disconnectFromServer([&] { closed = true; });
        ASSERT_TRUE(waitFor([&] { return closed; }));
        auto observer = httpClient(server.url(), server.port());
        Outcome<MCPInitializeResult> observed;
        observer->connectToServer(observed.callback());
        expectValue(observed);
        Outcome<MCPCallToolResult> after;
        observer->callTool("stats", QJsonObject{}, after.callback());
        EXPECT_EQ(QJsonDocument::fromJson(firstText(expectValue(after)).toUtf8())["deletes"].toInt(), 1);
    }
}

TEST(MCPClientCounterpart, TheOfficialSDKStdioServerAsAChildProcess)
{
    if (const auto missing = nodePackagesMissing({"sdk"}))
        GTEST_SKIP() << missing->toStdString();
    auto client = stdioClient(QStandardPaths::findExecutable(QStringLiteral("node")),
                              {sourceDir() + QStringLiteral("/tests/mcp/node/sdk-server.cjs"), nodeModulesHome(), QStringLiteral("stdio")});
    ASSERT_TRUE(client);
    Outcome<MCPInitializeResult> connected;
    client->connectToServer(connected.callback());
    EXPECT_EQ(expectValue(connected).server.version, "9.9.9");
    Outcome<QList<QJsonObject>> tools;
    client->listAllTools(tools.callback());
    EXPECT_EQ(toolNames(expectValue(tools)).size(), 4);
    Outcome<MCPCallToolResult> echo;
    client->callTool("echo", QJsonObject{{"text", "over pipes"}}, echo.callback());
    EXPECT_EQ(firstText(expectValue(echo)), "over pipes");
    Outcome<std::monostate> pinged;
    client->ping(pinged.callback());
    expectValue(pinged);

    const std::shared_ptr<ChildProcessHandle> child = static_cast<MCPStdioTransport*>(client->transport())->child();
    client->disconnectFromServer();
    // Its input closed, the server leaves by itself and is reaped.
    EXPECT_TRUE(waitFor([&] { return !child->isRunning(); }, 10'000));
}

TEST(MCPClientCounterpart, StdioServersThatMisbehaveFailThePendingRequestClearly)
{
    struct Case {
        const char* name;
        const char* script;
        bool waitForClosedInput; // write only once the child has closed its input
        MCPClientError::Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {"exits after reading", "read line; exit 0", false, MCPClientError::Kind::transport, "The MCP server closed its output."},
        {"closes its input", "exec 0<&-; sleep 5", true, MCPClientError::Kind::transport, "The MCP server closed its input."},
        {"a line past 4 MiB", "head -c 4194305 /dev/zero | tr '\\0' x; sleep 5", false, MCPClientError::Kind::tooLarge,
         "The MCP server sent a line larger than 4 MiB; the connection was dropped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = stdioClient(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(c.script)});
        ASSERT_TRUE(client);
        if (c.waitForClosedInput) {
            const QString input = QStringLiteral("/proc/%1/fd/0").arg(static_cast<MCPStdioTransport*>(client->transport())->child()->pid());
            ASSERT_TRUE(waitFor([&] { return !QFileInfo(input).isSymLink(); }));
        }
        Outcome<MCPInitializeResult> connected;
        client->connectToServer(connected.callback());
        const auto& result = connected.wait();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_FALSE(client->isConnected());
    }
}

TEST(MCPClientCounterpart, AMissingStdioProgramIsReportedAtLaunch)
{
    auto transport = MCPStdioTransport::launch(QStringLiteral("/nonexistent/mcp-relay"), {}, relayEnvironment());
    ASSERT_FALSE(transport.has_value());
    EXPECT_FALSE(transport.error().isEmpty());
}

// The whole sign-in over HTTPS through the pinned client, trusting only the test CA beyond
// the system's: the protected MCP server and its authorisation server on one loopback host.
TEST(MCPClientCounterpart, SignsInOverHTTPSThroughThePinnedClient)
{
    HTTPSHost host;
    const QString origin = host.origin();
    QString challenge, validToken = QStringLiteral("no token yet");
    int tokenRequests = 0;
    QStringList tokenGrants;
    host.handler = [&](const QByteArray& method, const QString& path, const QByteArray& head, const QByteArray& body) -> HTTPSHost::Answer {
        const QByteArray json = "Content-Type: application/json\r\n";
        if (path == "/mcp") {
            if (method == "DELETE")
                return {200, {}, {}};
            if (headerOf(head, "Authorization") != "Bearer " + validToken.toUtf8())
                return {401, "WWW-Authenticate: Bearer resource_metadata=\"" + origin.toUtf8() + "/.well-known/oauth-protected-resource/mcp\"\r\n", {}};
            const QJsonObject message = QJsonDocument::fromJson(body).object();
            if (!message.contains("id"))
                return {202, {}, {}};
            const QJsonObject result = message["method"] == "initialize" ? initializeResult() : MCPCallToolResult::text("over TLS").toJson();
            return {200, json, QJsonDocument(rpcResult(message["id"], result)).toJson(QJsonDocument::Compact)};
        }
        if (path == "/.well-known/oauth-protected-resource/mcp")
            return {200, json, QJsonDocument(QJsonObject{{"resource", origin + "/mcp"}, {"authorization_servers", QJsonArray{origin + "/auth"}}}).toJson()};
        if (path == "/.well-known/oauth-authorization-server/auth")
            return {200, json, QJsonDocument(QJsonObject{{"issuer", origin + "/auth"}, {"authorization_endpoint", origin + "/auth/authorize"},
                                                         {"token_endpoint", origin + "/auth/token"}, {"registration_endpoint", origin + "/auth/register"},
                                                         {"code_challenge_methods_supported", QJsonArray{"S256"}}}).toJson()};
        if (path == "/auth/register")
            return {201, json, R"({"client_id":"tls-client"})"};
        if (path == "/auth/token") {
            const QUrlQuery form(QString::fromUtf8(body));
            tokenGrants.append(form.queryItemValue("grant_type"));
            validToken = QStringLiteral("token-%1").arg(++tokenRequests);
            return {200, json, QJsonDocument(QJsonObject{{"access_token", validToken}, {"token_type", "Bearer"}, {"expires_in", 3600},
                                                         {"refresh_token", "refresh"}}).toJson()};
        }
        return {404, {}, {}};
    };

    PluginPinnedHTTP::Policy policy;
    policy.allowedHosts = {QStringLiteral("127.0.0.1")};
    policy.loopbackPort = host.port();
    PinnedHttpConfiguration configuration;
    configuration.extraCACertificates = {TestTLS::shared().ca};
    auto http = std::make_shared<PinnedMCPHTTPClient>(std::make_shared<PinnedHttpClient>(configuration), policy);
    auto tokens = std::make_shared<MemoryTokens>();
    MCPOAuthConfiguration oauth;
    oauth.endpoint = QUrl(origin + "/mcp");
    oauth.storage = tokens;
    oauth.redirectURI = QUrl("http://127.0.0.1:5555/callback");
    oauth.delegate = [](const QUrl& url, std::function<void(Expected<QUrl, MCPClientError>)> done) {
        done(QUrl("http://127.0.0.1:5555/callback?code=c&state=" + QUrlQuery(url).queryItemValue("state")));
    };
    MCPStreamableHTTPOptions options;
    options.endpoint = origin + "/mcp";
    options.authorizer = std::make_shared<MCPOAuthAuthorizer>(http, oauth);
    MCPClient client({"Quorvantel One", "0.1.0"}, std::make_unique<MCPStreamableHTTPTransport>(http, options));

    Outcome<MCPInitializeResult> connected;
    client.connectToServer(connected.callback());
    expectValue(connected);
    EXPECT_EQ(tokens->tokens->clientID, "tls-client");

    // The server drops the token: the next call refreshes and goes through.
    validToken = QStringLiteral("revoked");
    Outcome<MCPCallToolResult> call;
    client.callTool("echo", QJsonObject{}, call.callback());
    EXPECT_EQ(firstText(expectValue(call)), "over TLS");
    EXPECT_EQ(tokenGrants, (QStringList{"authorization_code", "refresh_token"}));
}
