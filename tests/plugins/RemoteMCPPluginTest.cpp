// The remote MCP upstream: what it accepts to be built from, the pinned policy and key every
// request carries, the catalogue limits against a scripted server on a loopback port, a
// loopback server that changed its identity, and the official TypeScript SDK server over
// plain loopback HTTP in both reply modes.
#include "MCPUpstreamTestSupport.h"
#include "mcp/MCPNodeTools.h"

#include "plugins/PinnedHttpClient.h"
#include "plugins/PinnedMCPHTTPClient.h"
#include "plugins/upstreams/RemoteMCPPlugin.h"
#include "support/TestHTTPSHost.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

using Kind = PluginGatewayCredential::Kind;

// The id and name are fixed, so the tests can expect refusals that begin with "Unreal Engine" and
// an authorizer asked for "unreal". Endpoint, hosts and prefixes are given separately, so that a
// case can make them disagree, such as an endpoint on a host the set does not hold.
PluginGatewayDescriptor remoteDescriptor(const QString& endpoint, QSet<QString> hosts, QStringList prefixes = {})
{
    PluginGatewayDescriptor d;
    d.id = PluginID::unreal;
    d.name = QStringLiteral("Unreal Engine");
    d.upstream = PluginUpstreamKind::remoteMCP(QUrl(endpoint));
    d.allowedHosts = std::move(hosts);
    d.allowedPrefixes = std::move(prefixes);
    return d;
}

// A loopback upstream of `host`'s scripted server, sending through the real pinned client.
std::shared_ptr<RemoteMCPPlugin> loopbackUpstream(const ScriptedMCPHost& host, RemoteMCPOptions options = {})
{
    auto made = RemoteMCPPlugin::make(remoteDescriptor(host.url(), {QStringLiteral("127.0.0.1")}),
                                      PluginGatewayCredential::loopback(), std::move(options));
    // A refusal is reported here but does not stop the calling test. The function then returns
    // null, so callers must ASSERT the pointer before they use it.
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().description().toStdString());
    return made ? *made : nullptr;
}

// Without a cursor the nextCursor key is left out altogether, neither null nor empty, and that is
// what marks the last page.
QJsonObject page(const QJsonArray& tools, std::optional<QString> cursor = std::nullopt)
{
    QJsonObject result{{"tools", tools}};
    if (cursor)
        result.insert("nextCursor", *cursor);
    return result;
}

// The number of pages the server was asked for so far, from the cursor of the request.
int pageNumber(const QJsonObject& message)
{
    // Cursors in these tests are a letter and a number: "p7" loses its first character and gives
    // 7. The first request carries no cursor, which reads as an empty string and counts as page 0.
    const QString cursor = message["params"].toObject()["cursor"].toString();
    return cursor.isEmpty() ? 0 : cursor.mid(1).toInt();
}

} // namespace

TEST(RemoteMCPPlugin, IsBuiltOnlyForARemoteEndpointItsCredentialMayReach)
{
    const QSet<QString> hosted{QStringLiteral("mcp.example.test")};
    const QSet<QString> local{QStringLiteral("127.0.0.1")};
    const auto unavailable = [](const char* text) { return std::optional(PluginGatewayError::unavailable(QString::fromUtf8(text))); };
    const auto denied = [](const QString& text) { return std::optional(PluginGatewayError::denied(text)); };
    // The refused cases cover both kinds of error: unavailable where the plugin or its credential
    // is of the wrong sort, and denied where the endpoint breaks the transport rules. The loopback
    // credential needs both halves of its rule, so one case keeps the loopback address but uses
    // HTTPS and another names a hosted server.
    const struct {
        const char* name;
        PluginGatewayDescriptor descriptor;
        Kind credential;
        std::optional<PluginGatewayError> refusal; // none: built
    } cases[] = {
        {"a hosted server with a key", remoteDescriptor("https://mcp.example.test/mcp", hosted), Kind::bearer, {}},
        {"a loopback server", remoteDescriptor("http://127.0.0.1:8000/mcp", local), Kind::loopback, {}},
        {"inside the allowed prefix", remoteDescriptor("https://mcp.example.test/v1/mcp", hosted, {"https://mcp.example.test/v1/"}), Kind::bearer, {}},
        {"not a remote plugin", [&] { auto d = remoteDescriptor("https://mcp.example.test/mcp", hosted); d.upstream = PluginUpstreamKind::stdioMCP(); return d; }(),
         Kind::loopback, unavailable("Unreal Engine is not a remote MCP plugin.")},
        {"a Google grant", remoteDescriptor("https://mcp.example.test/mcp", hosted), Kind::oauthGoogle, unavailable("Unreal Engine is not an OAuth MCP plugin.")},
        {"a Meta grant", remoteDescriptor("https://mcp.example.test/mcp", hosted), Kind::oauthMeta, unavailable("Unreal Engine is not an OAuth MCP plugin.")},
        {"an Intuit grant", remoteDescriptor("https://mcp.example.test/mcp", hosted), Kind::oauthIntuit, unavailable("Unreal Engine is not an OAuth MCP plugin.")},
        {"a key over plain loopback HTTP", remoteDescriptor("http://127.0.0.1:8000/mcp", local), Kind::bearer, denied(PluginPinnedHTTP::kHTTPSRequiredText)},
        {"a host the plugin does not name", remoteDescriptor("https://elsewhere.test/mcp", hosted), Kind::bearer, denied(PluginPinnedHTTP::kUnexpectedHostText)},
        {"outside the allowed prefix", remoteDescriptor("https://mcp.example.test/v2/mcp", hosted, {"https://mcp.example.test/v1/"}), Kind::bearer,
         denied(PluginPinnedHTTP::kUnexpectedPathText)},
        {"loopback credential over HTTPS", remoteDescriptor("https://127.0.0.1:8000/mcp", local), Kind::loopback,
         denied("Unreal Engine only talks to a loopback HTTP MCP on this computer.")},
        {"loopback credential to a hosted server", remoteDescriptor("https://mcp.example.test/mcp", hosted), Kind::loopback,
         denied("Unreal Engine only talks to a loopback HTTP MCP on this computer.")},
    };
    // One recorder serves all the cases, so the check after the loop covers the built and the
    // refused upstreams alike.
    RecordingMCPHTTP http(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteMCPOptions options;
        // The recorder lives on the stack, so the shared pointer gets a deleter that does nothing;
        // the default one would delete a local object. Each upstream ends with its loop round,
        // before the recorder does.
        options.http = std::shared_ptr<MCPHTTPClient>(&http, [](MCPHTTPClient*) {});
        const auto made = RemoteMCPPlugin::make(c.descriptor, credentialOfKind(c.credential), options);
        if (!c.refusal) {
            ASSERT_TRUE(made.has_value()) << made.error().description().toStdString();
            // The identity is what the server calls itself, so it stays unset until a connection
            // is made, and building makes none.
            EXPECT_FALSE((*made)->serverIdentity());
        } else {
            ASSERT_FALSE(made.has_value());
            EXPECT_EQ(made.error(), *c.refusal);
        }
    }
    EXPECT_TRUE(http.sent.isEmpty()) << "building an upstream sends nothing";

    // An OAuth plugin without a usable grant keeps the grant's own refusal.
    RemoteMCPOptions options;
    // The factory stands in for the stored grant. It must be asked for the descriptor's own id,
    // and its refusal must come out of make() with the text unchanged.
    options.makeAuthorizer = [](const QString& id) {
        EXPECT_EQ(id, "unreal");
        return Expected<std::shared_ptr<MCPHTTPAuthorizer>, PluginGatewayError>(
            unexpected(PluginGatewayError::unavailable(QStringLiteral("Unreal Engine needs to be connected again on the Plugins screen."))));
    };
    const auto oauth = RemoteMCPPlugin::make(remoteDescriptor("https://mcp.example.test/mcp", hosted), PluginGatewayCredential::oauthMCP(), options);
    ASSERT_FALSE(oauth.has_value());
    EXPECT_EQ(oauth.error().description(), "Unreal Engine needs to be connected again on the Plugins screen.");
}

TEST(RemoteMCPPlugin, ThePolicyHeaderIsTheSameBytesWhateverOrderTheHostsWereStoredIn)
{
    QStringList hosts;
    for (int i = 0; i < 40; ++i)
        hosts.append(QStringLiteral("h%1.example.test").arg(i));
    // Both sets hold the same 40 hosts, filled in opposite orders. A set has no fixed iteration
    // order, so a header written straight from it could differ between two equal descriptors.
    QSet<QString> forward, backward;
    for (const QString& host : hosts)
        forward.insert(host);
    for (auto it = hosts.crbegin(); it != hosts.crend(); ++it)
        backward.insert(*it);
    forward.reserve(512); // a different bucket count lays the same hosts out in another order
    const auto a = RemoteMCPPlugin::policyMarker(remoteDescriptor("https://h1.example.test/mcp", forward, {"https://h1.example.test/m", "https://h0.example.test/"}), false);
    const auto b = RemoteMCPPlugin::policyMarker(remoteDescriptor("https://h1.example.test/mcp", backward, {"https://h1.example.test/m", "https://h0.example.test/"}), false);
    EXPECT_EQ(a, b);
    const auto policy = PluginPinnedHTTP::decodeMarker(a);
    ASSERT_TRUE(policy.has_value());
    QStringList sorted = hosts;
    // The order is by text, not by number: h0, h1, h10 to h19, h2, h20 and so on. The decoded
    // policy must list the hosts in this order.
    sorted.sort();
    EXPECT_EQ(policy->allowedHosts, sorted);
    // The prefixes are given with h1 before h0, an order that sorting would reverse, so this
    // catches a marker that sorts them along with the hosts.
    EXPECT_EQ(policy->allowedPrefixes, (QStringList{"https://h1.example.test/m", "https://h0.example.test/"})) << "prefixes keep their order";
    EXPECT_FALSE(policy->allowLoopbackHTTP);
    EXPECT_FALSE(policy->loopbackPort);

    // With the last argument true the marker allows plain loopback HTTP and ties it to the
    // endpoint's own port, here 8123. With false, as above, it holds no port at all.
    const auto local = PluginPinnedHTTP::decodeMarker(RemoteMCPPlugin::policyMarker(remoteDescriptor("http://127.0.0.1:8123/mcp", {"127.0.0.1"}), true));
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(local->allowLoopbackHTTP);
    EXPECT_EQ(local->loopbackPort, 8123);
}

// A pasted key over HTTPS with the test CA: every request, handshake and notification
// included, carries the policy and the key exactly as stored, and the key reaches the server.
TEST(RemoteMCPPlugin, AKeyGoesOutAsStoredOnEveryRequestUnderThePinnedPolicy)
{
    HTTPSHost host;
    QList<QByteArray> authorizations;
    // The handler plays a small MCP server and notes the Authorization header of each request
    // before looking at the message, so notifications are covered too.
    host.handler = [&](const QByteArray&, const QString&, const QByteArray& head, const QByteArray& body) {
        authorizations.append(headerOf(head, "Authorization"));
        const QJsonObject message = QJsonDocument::fromJson(body).object();
        // A JSON-RPC message without an id is a notification and gets no reply object, so it is
        // answered with a bare 202.
        if (!message.contains("id"))
            return HTTPSHost::Answer{202, {}, {}};
        // The tool page is the default result, and the handshake replaces it below. The other
        // message with an id that this test expects is tools/list.
        QJsonObject result = page(numberedTools(2));
        if (message["method"] == "initialize")
            result = {{"protocolVersion", "2025-11-25"}, {"capabilities", QJsonObject{{"tools", QJsonObject{}}}},
                      {"serverInfo", QJsonObject{{"name", "Hosted"}, {"version", "2"}}}};
        // The reply repeats the request's id, since that is how a JSON-RPC client matches an
        // answer to its question.
        const QJsonObject reply{{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", result}};
        return HTTPSHost::Answer{200, "Content-Type: application/json\r\nMcp-Session-Id: s1\r\n", QJsonDocument(reply).toJson(QJsonDocument::Compact)};
    };
    PinnedHttpConfiguration configuration;
    configuration.extraCACertificates = {TestTLS::shared().ca};
    // The recorder wraps the real pinned client, so each request is both kept for inspection and
    // sent over TLS. That allows the same key to be checked on the way out and on arrival.
    auto recording = std::make_shared<RecordingMCPHTTP>(std::make_shared<PinnedMCPHTTPClient>(std::make_shared<PinnedHttpClient>(configuration)));
    RemoteMCPOptions options;
    options.http = recording;
    // The space and the tab inside the key would show any step that splits, collapses or encodes
    // it.
    const QString token = QStringLiteral("sk_live key\twith inner space");
    auto made = RemoteMCPPlugin::make(remoteDescriptor(host.origin() + "/mcp", {QStringLiteral("127.0.0.1")}), PluginGatewayCredential::bearer(token), options);
    ASSERT_TRUE(made.has_value()) << made.error().description().toStdString();
    ToolsReply tools;
    (*made)->listTools(tools.callback());
    ASSERT_TRUE(tools.wait().has_value()) << tools.wait().error().description().toStdString();
    EXPECT_EQ(toolNames(*tools.wait()), (QStringList{"t0", "t1"}));

    ASSERT_EQ(recording->sent.size(), 3); // initialize, initialized, tools/list
    // The expected marker is worked out anew from the upstream's descriptor, which works only
    // because equal descriptors give equal bytes. The false says that plain loopback HTTP is not
    // allowed, even though this HTTPS server is on 127.0.0.1.
    const QByteArray marker = RemoteMCPPlugin::policyMarker((*made)->descriptor, false);
    for (const MCPHTTPRequest& request : std::as_const(recording->sent)) {
        EXPECT_EQ(request.header(PluginPinnedHTTP::kMarkerHeader), marker);
        EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
    }
    // These are the headers as the server received them, one for each of the three requests, so
    // the key also came through the pinned client unchanged.
    EXPECT_EQ(authorizations, QList<QByteArray>(3, "Bearer " + token.toUtf8()));
    bool shut = false;
    (*made)->shutdown([&] { shut = true; });
    EXPECT_TRUE(waitFor([&] { return shut; }));
}

TEST(RemoteMCPPlugin, TheCatalogueLimitsHoldAfterEveryPage)
{
    // The JSON of `count` numbered tools, padded by the last tool's description so that the
    // whole catalogue encodes to exactly `bytes`.
    const auto exactly = [](qsizetype bytes, int count) {
        // The last tool first gets an empty description, so that the measured size already
        // includes the key and its quotes. Each "d" then adds exactly one byte, as it needs no
        // escaping: a base of 300 bytes and a target of 1000 would take 700 of them. The target
        // must not be below the base.
        QJsonArray tools = numberedTools(count);
        QJsonObject last = tools.last().toObject();
        last.insert("description", QString());
        tools.replace(tools.size() - 1, last);
        const qsizetype base = QJsonDocument(tools).toJson(QJsonDocument::Compact).size();
        last.insert("description", QString(bytes - base, 'd'));
        tools.replace(tools.size() - 1, last);
        EXPECT_EQ(QJsonDocument(tools).toJson(QJsonDocument::Compact).size(), bytes);
        return tools;
    };
    // The two catalogues differ by a single byte, which pins the limit as inclusive: the first
    // must be listed and the second refused.
    const QJsonArray atLimit = exactly(kPluginCatalogueByteLimit, 3);
    const QJsonArray overLimit = exactly(kPluginCatalogueByteLimit + 1, 3);
    using Pager = std::function<QJsonObject(int pageNumber)>;
    // The padded third tool travels alone on the second page. The first page is therefore small,
    // and the excess can be found only by adding up the pages, which is why the oversized case
    // expects two requests.
    const auto splitAcrossTwoPages = [](QJsonArray tools) {
        return Pager([tools](int n) {
            return n == 0 ? page(QJsonArray{tools[0], tools[1]}, QStringLiteral("p1")) : page(QJsonArray{tools[2]});
        });
    };
    // The requests column shows where the listing has to stop. A full 250 tools with a cursor is
    // refused after one request, because a further page is promised, while 249 with a cursor goes
    // on and ends at 250. In the 25-page case, pages 0 to 23 name a next one and page 24 does not;
    // if page 24 names one as well, the listing is refused without a 26th request.
    const struct {
        const char* name;
        Pager pages;
        std::optional<QString> refusal; // none: listed
        int requests;
        int tools;
    } cases[] = {
        {"250 tools, no further page", [](int) { return page(numberedTools(250)); }, {}, 1, 250},
        {"250 tools and a cursor", [](int) { return page(numberedTools(250), QStringLiteral("p1")); }, kTooManyPluginToolsText, 1, 0},
        {"249 tools and a cursor", [](int n) { return n == 0 ? page(numberedTools(249), QStringLiteral("p1")) : page(numberedTools(1, 249)); }, {}, 2, 250},
        {"251 tools in one page", [](int) { return page(numberedTools(251)); }, kTooManyPluginToolsText, 1, 0},
        {"25 pages, the last without a cursor",
         [](int n) { return page(numberedTools(1, n), n < 24 ? std::optional(QStringLiteral("p%1").arg(n + 1)) : std::nullopt); }, {}, 25, 25},
        {"25 pages that all name a next one", [](int n) { return page(numberedTools(1, n), QStringLiteral("p%1").arg(n + 1)); },
         kPluginCatalogueUnfinishedText, 25, 0},
        {"exactly 2 MiB over two pages", splitAcrossTwoPages(atLimit), {}, 2, 3},
        {"one byte more", splitAcrossTwoPages(overLimit), kPluginCatalogueTooLargeText, 2, 0},
        {"a bad tool", [](int) { return page(QJsonArray{QJsonObject{{"title", "no name"}}}); },
         QStringLiteral("The MCP server's tools/list answer holds a tool without a name."), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own server, so the request counts checked at the end start from zero.
        ScriptedMCPHost host;
        host.answer = [&c](const QJsonObject& message) { return c.pages(pageNumber(message)); };
        auto upstream = loopbackUpstream(host);
        ASSERT_TRUE(upstream);
        ToolsReply tools;
        upstream->listTools(tools.callback());
        const auto& listed = tools.wait();
        if (c.refusal) {
            ASSERT_FALSE(listed.has_value());
            EXPECT_EQ(listed.error(), PluginGatewayError::unavailable(*c.refusal));
        } else {
            ASSERT_TRUE(listed.has_value()) << listed.error().description().toStdString();
            EXPECT_EQ(listed->size(), c.tools);
            // An accepted listing must also pass the payload encoder, so the two cannot disagree
            // about a catalogue of exactly the limit.
            EXPECT_EQ(encodePluginPayload(*listed, kPluginCatalogueTooLargeText), std::nullopt);
        }
        EXPECT_EQ(host.count("tools/list"), c.requests);
        // However many pages are fetched, they share one handshake.
        EXPECT_EQ(host.count("initialize"), 1);
    }
}

TEST(RemoteMCPPlugin, ALoopbackServerThatChangedItsIdentityIsToldOnceAndStillListed)
{
    // The identity is the name and version joined by a space. The stranger's unprintable
    // characters must be missing from the notice, and a name of 300 letters is cut to 120. That
    // case has an empty version, which must leave no space before the comma. With nothing stored
    // there is nothing to compare, so no notice is due.
    const struct {
        const char* name;
        QString serverName;
        QString serverVersion;
        std::optional<QString> connected;
        std::optional<QString> notice;
    } cases[] = {
        {"the same server", "Unreal MCP", "5.4", QStringLiteral("Unreal MCP 5.4"), {}},
        {"nothing stored yet", "Unreal MCP", "5.4", {}, {}},
        {"a stranger on the port", "Imposter\x07\xe2\x80\xae", "0.1", QStringLiteral("Unreal MCP 5.4"),
         QStringLiteral("Unreal Engine now answers as Imposter 0.1, not Unreal MCP 5.4 as when it was connected. Reconnect it if you expect this.")},
        {"a long name", QString(300, u'n'), "", QStringLiteral("Unreal MCP 5.4"),
         QStringLiteral("Unreal Engine now answers as %1, not Unreal MCP 5.4 as when it was connected. Reconnect it if you expect this.").arg(QString(120, u'n'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMCPHost host;
        host.serverName = c.serverName;
        host.serverVersion = c.serverVersion;
        host.answer = [](const QJsonObject&) { return page(numberedTools(2)); };
        QStringList notices;
        RemoteMCPOptions options;
        options.connectedServerIdentity = c.connected;
        options.serverIdentityChanged = [&](const QString& notice) { notices.append(notice); };
        auto upstream = loopbackUpstream(host, options);
        ASSERT_TRUE(upstream);
        // The second round shows that the notice is not repeated, and both rounds must still
        // return the tools: a changed identity is reported, not refused.
        for (int round = 0; round < 2; ++round) {
            ToolsReply tools;
            upstream->listTools(tools.callback());
            ASSERT_TRUE(tools.wait().has_value());
            EXPECT_EQ(tools.wait()->size(), 2);
        }
        EXPECT_EQ(host.count("initialize"), 1) << "the second listing reuses the connection";
        EXPECT_EQ(notices, c.notice ? QStringList{*c.notice} : QStringList{});
    }
}

TEST(RemoteMCPPlugin, CallsPassContentAndIsErrorOnAndShutdownEndsTheConnection)
{
    ScriptedMCPHost host;
    // The scripted tool answers with its own name and ignores the arguments, so each reply shows
    // which call it belongs to. It adds structured content to each result to show that the
    // upstream drops it.
    host.answer = [](const QJsonObject& message) {
        if (message["method"] == "tools/list")
            return page(numberedTools(1));
        const QString name = message["params"]["name"].toString();
        return QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", name}}}},
                           {"structuredContent", QJsonObject{{"secret", "not for agents"}}},
                           {"isError", name == "fail"}};
    };
    auto upstream = loopbackUpstream(host);
    ASSERT_TRUE(upstream);
    ToolsReply tools;
    upstream->listTools(tools.callback());
    ASSERT_TRUE(tools.wait().has_value());
    // Several calls may be in flight at once.
    CallReply ok, failed;
    upstream->callTool("echo", QJsonObject{{"text", "hi"}}, ok.callback());
    upstream->callTool("fail", std::nullopt, failed.callback());
    ASSERT_TRUE(ok.wait().has_value());
    ASSERT_TRUE(failed.wait().has_value());
    // The text is "echo", the tool's name, not the "hi" that was sent. An isError of false is kept
    // as false, and the last member is empty although the server sent structured content.
    EXPECT_EQ(*ok.wait(), (MCPCallToolResult{QJsonArray{QJsonObject{{"type", "text"}, {"text", "echo"}}}, false, std::nullopt}));
    // A tool that fails is still a successful call: the reply holds a value with isError set, not
    // a gateway error.
    EXPECT_EQ(failed.wait()->isError, true);
    EXPECT_FALSE(failed.wait()->structuredContent);

    bool shut = false;
    upstream->shutdown([&] { shut = true; });
    EXPECT_TRUE(waitFor([&] { return shut; }));
    // After shutdown a call or a listing must still be answered, with an error, so that a caller
    // is not left waiting.
    CallReply after;
    upstream->callTool("echo", std::nullopt, after.callback());
    ASSERT_FALSE(after.wait().has_value());
    ToolsReply listedAfter;
    upstream->listTools(listedAfter.callback());
    EXPECT_FALSE(listedAfter.wait().has_value());
    EXPECT_EQ(host.count("initialize"), 1) << "nothing connects again after shutdown";
}

TEST(RemoteMCPPlugin, TheOfficialSDKServerInBothReplyModes)
{
    // This test needs Node packages that may not be installed, and is skipped with the reason when
    // they are missing.
    if (const auto missing = nodePackagesMissing({"sdk"}))
        GTEST_SKIP() << missing->toStdString();
    for (const QString& mode : {QStringLiteral("json"), QStringLiteral("sse")}) {
        SCOPED_TRACE(mode.toStdString());
        QProcess server;
        server.start(QStringLiteral("node"), {sourceDir() + QStringLiteral("/tests/mcp/node/sdk-server.cjs"), nodeModulesHome(), mode});
        // The output may arrive in pieces, so it is gathered until a whole line is there. The wait
        // also ends when the process stops, so a failed start does not use up the 20 seconds.
        QByteArray out;
        waitFor([&] {
            out += server.readAllStandardOutput();
            return out.contains('\n') || server.state() == QProcess::NotRunning;
        }, 20'000);
        // The first line must look like "PORT 4321": skipping five characters and trimming the
        // line end leaves 4321. Checking the prefix first keeps other output from being read as a
        // port.
        ASSERT_TRUE(out.startsWith("PORT ")) << server.readAllStandardError().toStdString();
        const QString url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(out.mid(5).trimmed().toUInt());

        auto made = RemoteMCPPlugin::make(remoteDescriptor(url, {QStringLiteral("127.0.0.1")}), PluginGatewayCredential::loopback());
        ASSERT_TRUE(made.has_value()) << made.error().description().toStdString();
        const auto upstream = *made;
        ToolsReply tools;
        upstream->listTools(tools.callback());
        ASSERT_TRUE(tools.wait().has_value()) << tools.wait().error().description().toStdString();
        EXPECT_EQ(toolNames(*tools.wait()), (QStringList{"echo", "fail", "expire", "stats"}));
        EXPECT_EQ(upstream->serverIdentity(), QStringLiteral("sdk-test-server 9.9.9"));

        CallReply echo, fail;
        // Both calls are started before either is waited for, so their replies have to be matched
        // to the right callback in each reply mode.
        upstream->callTool("echo", QJsonObject{{"text", "over HTTP"}}, echo.callback());
        upstream->callTool("fail", std::nullopt, fail.callback());
        ASSERT_TRUE(echo.wait().has_value());
        EXPECT_EQ(echo.wait()->content[0]["text"].toString(), "over HTTP");
        EXPECT_FALSE(echo.wait()->structuredContent) << "structured content is not passed on";
        ASSERT_TRUE(fail.wait().has_value());
        EXPECT_EQ(fail.wait()->isError, true);

        // The upstream is shut down while the server is still running, and only then is the
        // process killed and waited for, so the next mode starts with a fresh one.
        bool shut = false;
        upstream->shutdown([&] { shut = true; });
        EXPECT_TRUE(waitFor([&] { return shut; }));
        server.kill();
        server.waitForFinished();
    }
}
