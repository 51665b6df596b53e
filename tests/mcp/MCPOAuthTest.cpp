// The OAuth authoriser: the challenge and metadata readers, and the whole sign-in against a
// scripted protected MCP server and authorisation server (discovery, registration, PKCE,
// the code exchange, refresh) with what a hostile or broken server may send.
#include "MCPClientTestSupport.h"

#include "mcp/MCPOAuthAuthorizer.h"

#include <QJsonArray>
#include <QUrlQuery>

using namespace qv;
using namespace qv::test;

namespace {

class MemoryStorage : public MCPOAuthTokenStorage {
public:
    std::optional<MCPOAuthTokens> tokens;
    int saves = 0;
    std::optional<MCPOAuthTokens> load() override { return tokens; }
    void save(const MCPOAuthTokens& value) override
    {
        tokens = value;
        ++saves;
    }
    void clear() override { tokens.reset(); }
};

const QString kEndpoint = QStringLiteral("https://mcp.example.test/mcp");
const QByteArray kResourceMetadata = "https://mcp.example.test/.well-known/oauth-protected-resource/mcp";
const QString kIssuer = QStringLiteral("https://auth.example.test");

// A protected MCP server and its authorisation server, answering by URL. Each part can be
// bent to misbehave.
struct World {
    QJsonObject resourceMetadata{{"resource", "https://mcp.example.test/mcp"},
                                 {"authorization_servers", QJsonArray{kIssuer}},
                                 {"scopes_supported", QJsonArray{"read", "write"}}};
    QJsonObject serverMetadata{{"issuer", kIssuer},
                               {"authorization_endpoint", kIssuer + "/authorize"},
                               {"token_endpoint", kIssuer + "/token"},
                               {"registration_endpoint", kIssuer + "/register"},
                               {"code_challenge_methods_supported", QJsonArray{"S256"}}};
    QByteArray challenge = "Bearer realm=\"mcp\", resource_metadata=\"" + kResourceMetadata + "\", scope=\"read\"";
    bool resourceMetadataOnlyAtRoot = false;
    bool serverMetadataOnlyOpenID = false;
    std::optional<FakeReply> tokenReply; // replaces the token endpoint's answer
    QString validToken = "access-1";
    QString issuedToken = "access-1";
    QString issuedRefresh = "refresh-1";
    QString codeChallenge; // what the authorisation request carried
    QList<QUrl> authorizationRequests;
    QList<QUrlQuery> tokenRequests;
    QList<QJsonObject> registrations;

    FakeReply operator()(const MCPHTTPRequest& request)
    {
        const QUrl url(request.url);
        const QString where = url.adjusted(QUrl::RemoveQuery).toString();
        if (where == kEndpoint) {
            if (request.method == "DELETE")
                return FakeReply::withStatus(200);
            if (request.header("Authorization") != "Bearer " + validToken.toUtf8()) {
                FakeReply refused = FakeReply::withStatus(401);
                refused.headers = {{"WWW-Authenticate", challenge}};
                return refused;
            }
            const QJsonObject message = QJsonDocument::fromJson(request.body).object();
            if (message["method"] == "initialize")
                return FakeReply::json(rpcResult(message["id"], initializeResult()));
            if (!message.contains("id"))
                return FakeReply::withStatus(202);
            return FakeReply::json(rpcResult(message["id"], MCPCallToolResult::text("protected").toJson()));
        }
        if (where == QString::fromLatin1(kResourceMetadata) && !resourceMetadataOnlyAtRoot)
            return FakeReply::json(resourceMetadata);
        if (where == "https://mcp.example.test/.well-known/oauth-protected-resource" && resourceMetadataOnlyAtRoot)
            return FakeReply::json(resourceMetadata);
        if (where == kIssuer + "/.well-known/oauth-authorization-server" && !serverMetadataOnlyOpenID)
            return FakeReply::json(serverMetadata);
        if (where == kIssuer + "/.well-known/openid-configuration" && serverMetadataOnlyOpenID)
            return FakeReply::json(serverMetadata);
        if (where == kIssuer + "/register") {
            registrations.append(QJsonDocument::fromJson(request.body).object());
            FakeReply registered = FakeReply::json({{"client_id", "client-42"}});
            registered.status = 201;
            return registered;
        }
        if (where == kIssuer + "/token") {
            const QUrlQuery form(QString::fromUtf8(request.body));
            tokenRequests.append(form);
            if (tokenReply)
                return *tokenReply;
            if (form.queryItemValue("grant_type") == "authorization_code"
                && mcpPKCEChallenge(form.queryItemValue("code_verifier", QUrl::FullyDecoded)) != codeChallenge)
                return FakeReply::json({{"error", "invalid_grant"}}).withStatusCode(400);
            validToken = issuedToken;
            return FakeReply::json({{"access_token", issuedToken}, {"token_type", "Bearer"}, {"expires_in", 3600},
                                    {"refresh_token", issuedRefresh}});
        }
        return FakeReply::withStatus(404);
    }
};

struct Harness {
    std::shared_ptr<FakeHTTPClient> http = std::make_shared<FakeHTTPClient>();
    std::shared_ptr<World> world = std::make_shared<World>();
    std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
    QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    // What the browser does with the authorisation URL; by default it signs in and returns.
    std::function<QUrl(const QUrl&)> browser = [](const QUrl& url) {
        const QUrlQuery query(url);
        return QUrl("http://127.0.0.1:5555/callback?code=code-1&state=" + query.queryItemValue("state"));
    };
    QList<QByteArray> modified;
    std::unique_ptr<MCPClient> client;
    MCPOAuthScopeSelector scopeSelector; // none: the library's own

    void start(bool interactive = true)
    {
        http->handler = [world = world](const MCPHTTPRequest& request) { return (*world)(request); };
        MCPOAuthConfiguration configuration;
        configuration.endpoint = QUrl(kEndpoint);
        configuration.storage = storage;
        configuration.clock = [this] { return now; };
        if (storage->tokens)
            configuration.clientID = storage->tokens->clientID;
        if (scopeSelector)
            configuration.scopeSelector = scopeSelector;
        if (interactive) {
            configuration.redirectURI = QUrl("http://127.0.0.1:5555/callback");
            configuration.delegate = [this](const QUrl& url, std::function<void(Expected<QUrl, MCPClientError>)> done) {
                world->authorizationRequests.append(url);
                world->codeChallenge = QUrlQuery(url).queryItemValue("code_challenge");
                done(browser(url));
            };
        }
        MCPStreamableHTTPOptions options;
        options.endpoint = kEndpoint;
        options.authorizer = std::make_shared<MCPOAuthAuthorizer>(http, configuration);
        options.requestModifier = [this](MCPHTTPRequest& request) { modified.append(request.url.toUtf8()); };
        client = std::make_unique<MCPClient>(MCPClient::Identity{"Quorvantel One", "0.1.0"},
                                             std::make_unique<MCPStreamableHTTPTransport>(http, options));
    }

    const Expected<MCPInitializeResult, MCPClientError>& connect()
    {
        auto* outcome = new Outcome<MCPInitializeResult>; // outlives the call for its reference
        m_outcomes.emplace_back(outcome);
        client->connectToServer(outcome->callback());
        return outcome->wait();
    }

private:
    std::vector<std::unique_ptr<Outcome<MCPInitializeResult>>> m_outcomes;
};

} // namespace

TEST(MCPOAuthChallenge, ReadsChallengesByTheHTTPRules)
{
    const auto challenges = parseMCPAuthChallenges(
        "Basic realm=\"a, b\", Bearer resource_metadata=\"https://x.test/m\", SCOPE=\"read write\", "
        "error=insufficient_scope, Negotiate abc123==, Bearer realm=\"q\\\"uote\"");
    ASSERT_EQ(challenges.size(), 4);
    EXPECT_EQ(challenges[0].scheme, "Basic");
    EXPECT_EQ(challenges[0].parameter("realm"), "a, b");
    EXPECT_EQ(challenges[1].parameter("resource_metadata"), "https://x.test/m");
    EXPECT_EQ(challenges[1].parameter("scope"), "read write");
    EXPECT_EQ(challenges[1].parameter("error"), "insufficient_scope");
    EXPECT_EQ(challenges[2].token68, "abc123==");
    EXPECT_EQ(challenges[3].parameter("realm"), "q\"uote");

    const auto bearer = findMCPBearerChallenge("Basic realm=x, bearer scope=files");
    ASSERT_TRUE(bearer);
    EXPECT_EQ(bearer->parameter("scope"), "files");
    EXPECT_FALSE(findMCPBearerChallenge("Basic realm=x"));
    // An unterminated quote ends the list rather than being guessed at.
    EXPECT_TRUE(parseMCPAuthChallenges("Bearer realm=\"open").isEmpty());
    EXPECT_TRUE(parseMCPAuthChallenges("").isEmpty());
}

TEST(MCPOAuthMetadata, DecodersRefuseWhatCannotBeUsed)
{
    const QList<QByteArray> badResource = {"[]", "{}", R"({"resource":"https://a"})",
                                           R"({"resource":"https://a","authorization_servers":["not a url"]})"};
    for (const QByteArray& json : badResource)
        EXPECT_FALSE(MCPProtectedResourceMetadata::fromJson(json).has_value()) << json.constData();
    const QList<QByteArray> badServer = {
        "nope", R"({"authorization_endpoint":"https://a/x","token_endpoint":"https://a/t"})",
        R"({"issuer":"https://a","token_endpoint":"https://a/t"})",
        R"({"issuer":"https://a","authorization_endpoint":"https://a/x","token_endpoint":"https://a/t","registration_endpoint":7})"};
    for (const QByteArray& json : badServer)
        EXPECT_FALSE(MCPAuthorizationServerMetadata::fromJson(json).has_value()) << json.constData();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_FALSE(parseMCPTokenResponse(R"({"access_token":"a","token_type":"mac"})", now).has_value());
    EXPECT_FALSE(parseMCPTokenResponse(R"({"token_type":"Bearer"})", now).has_value());
    const auto tokens = parseMCPTokenResponse(R"({"access_token":"a","token_type":"bearer","expires_in":60})", now);
    ASSERT_TRUE(tokens.has_value());
    EXPECT_EQ(tokens->expiresAt, now.addSecs(60));
}

TEST(MCPOAuthMetadata, WellKnownAddressesInDiscoveryOrder)
{
    EXPECT_EQ(mcpProtectedResourceMetadataURLs(QUrl("https://h.test/v1/mcp")),
              (QList<QUrl>{QUrl("https://h.test/.well-known/oauth-protected-resource/v1/mcp"),
                           QUrl("https://h.test/.well-known/oauth-protected-resource")}));
    EXPECT_EQ(mcpAuthorizationServerMetadataURLs(QUrl("https://a.test/tenant")),
              (QList<QUrl>{QUrl("https://a.test/.well-known/oauth-authorization-server/tenant"),
                           QUrl("https://a.test/.well-known/openid-configuration/tenant"),
                           QUrl("https://a.test/tenant/.well-known/openid-configuration")}));
    EXPECT_EQ(mcpAuthorizationServerMetadataURLs(QUrl("https://a.test")).size(), 2);
    // base64url(SHA-256(verifier)) without padding, worked out apart from this code.
    EXPECT_EQ(mcpPKCEChallenge("dBjftJeZ4CVP-mJ92K9h3bFzS6z6Ww3x8H4cC6cqgnE"), "8isaOOxHpT60GqlvQowV0jWe_i4YbzM2grTIOS1iDyE");
}

TEST(MCPOAuth, SignsInThroughTheChallengeWithRegistrationPKCEAndTheResource)
{
    Harness h;
    h.start();
    const auto& connected = h.connect();
    ASSERT_TRUE(connected.has_value()) << connected.error().message.toStdString();

    ASSERT_EQ(h.world->registrations.size(), 1);
    EXPECT_EQ(h.world->registrations[0]["client_name"], "Quorvantel One");
    EXPECT_EQ(h.world->registrations[0]["token_endpoint_auth_method"], "none");
    ASSERT_EQ(h.world->authorizationRequests.size(), 1);
    const QUrlQuery authorization(h.world->authorizationRequests[0]);
    EXPECT_EQ(authorization.queryItemValue("client_id"), "client-42");
    EXPECT_EQ(authorization.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(authorization.queryItemValue("resource", QUrl::FullyDecoded), kEndpoint);
    EXPECT_EQ(authorization.queryItemValue("scope", QUrl::FullyDecoded), "read") << "the challenge's scope wins";
    ASSERT_EQ(h.world->tokenRequests.size(), 1);
    EXPECT_EQ(h.world->tokenRequests[0].queryItemValue("grant_type"), "authorization_code");
    EXPECT_EQ(h.world->tokenRequests[0].queryItemValue("code"), "code-1");
    EXPECT_EQ(h.world->tokenRequests[0].queryItemValue("resource", QUrl::FullyDecoded), kEndpoint);

    ASSERT_TRUE(h.storage->tokens);
    EXPECT_EQ(h.storage->tokens->accessToken, "access-1");
    EXPECT_EQ(h.storage->tokens->refreshToken, "refresh-1");
    EXPECT_EQ(h.storage->tokens->clientID, "client-42");
    EXPECT_EQ(h.storage->tokens->expiresAt, h.now.addSecs(3600));

    // The modifier saw every MCP request, the refused first try and the retry included.
    int mcpRequests = 0;
    for (const MCPHTTPRequest& request : std::as_const(h.http->requests))
        mcpRequests += request.url == kEndpoint;
    EXPECT_EQ(h.modified.size(), mcpRequests);
    EXPECT_GE(mcpRequests, 3); // refused initialize, initialize, initialized
}

TEST(MCPOAuth, AScopeSelectorThatRefusesStopsTheSignInBeforeTheBrowser)
{
    Harness h;
    h.scopeSelector = [](const auto&, const auto*, const auto&) { return Expected<QString, QString>(unexpected(QStringLiteral("No scope fits."))); };
    h.start();
    const auto& connected = h.connect();
    ASSERT_FALSE(connected.has_value());
    EXPECT_EQ(connected.error().message, "No scope fits.");
    EXPECT_TRUE(h.world->authorizationRequests.isEmpty());
    EXPECT_FALSE(h.storage->tokens);
}

TEST(MCPOAuth, DiscoversThroughWellKnownAddressesWhenTheChallengeNamesNone)
{
    Harness h;
    h.world->challenge = "Bearer";
    h.world->resourceMetadataOnlyAtRoot = true;
    h.world->serverMetadataOnlyOpenID = true;
    h.world->resourceMetadata["resource"] = "https://mcp.example.test";
    h.start();
    const auto& connected = h.connect();
    ASSERT_TRUE(connected.has_value()) << connected.error().message.toStdString();
    EXPECT_EQ(QUrlQuery(h.world->authorizationRequests[0]).queryItemValue("scope", QUrl::FullyDecoded), "read write");
    EXPECT_EQ(QUrlQuery(h.world->authorizationRequests[0]).queryItemValue("resource", QUrl::FullyDecoded), "https://mcp.example.test");
}

TEST(MCPOAuth, RefreshesInsideTheWindowAndAfterA401)
{
    for (const bool expiring : {true, false}) {
        SCOPED_TRACE(expiring ? "inside the refresh window" : "after a 401");
        Harness h;
        h.storage->tokens = MCPOAuthTokens{"old", "Bearer", "refresh-0", h.now.addSecs(expiring ? 30 : 3000), {}, "client-7"};
        h.world->validToken = expiring ? "old" : "revoked";
        h.world->issuedToken = "access-2";
        h.world->issuedRefresh = {}; // this server keeps refresh tokens
        h.start(false); // no browser: only stored tokens may be used
        const auto& connected = h.connect();
        ASSERT_TRUE(connected.has_value()) << connected.error().message.toStdString();
        ASSERT_EQ(h.world->tokenRequests.size(), 1);
        const QUrlQuery& form = h.world->tokenRequests[0];
        EXPECT_EQ(form.queryItemValue("grant_type"), "refresh_token");
        EXPECT_EQ(form.queryItemValue("refresh_token"), "refresh-0");
        EXPECT_EQ(form.queryItemValue("client_id"), "client-7");
        EXPECT_EQ(h.storage->tokens->accessToken, "access-2");
        EXPECT_EQ(h.storage->tokens->refreshToken, "refresh-0");
        EXPECT_TRUE(h.world->authorizationRequests.isEmpty());
        EXPECT_TRUE(h.world->registrations.isEmpty());
    }
}

TEST(MCPOAuth, RefusesServersThatCannotBeTrusted)
{
    struct Case {
        const char* name;
        std::function<void(Harness&)> bend;
        const char* message;
    };
    const QList<Case> cases = {
        {"another issuer", [](Harness& h) { h.world->serverMetadata["issuer"] = "https://evil.example.test"; },
         "The authorisation server's metadata names another issuer (https://evil.example.test instead of https://auth.example.test)."},
        {"no S256", [](Harness& h) { h.world->serverMetadata["code_challenge_methods_supported"] = QJsonArray{"plain"}; },
         "The authorisation server does not offer PKCE with S256, so Quorvantel will not sign in to it."},
        {"no PKCE listed", [](Harness& h) { h.world->serverMetadata.remove("code_challenge_methods_supported"); },
         "The authorisation server does not offer PKCE with S256, so Quorvantel will not sign in to it."},
        {"a mismatched state", [](Harness& h) { h.browser = [](const QUrl&) { return QUrl("http://127.0.0.1:5555/callback?code=c&state=forged"); }; },
         "The sign-in answer does not belong to this sign-in: its state does not match."},
        {"a refused sign-in", [](Harness& h) {
             h.browser = [](const QUrl& url) {
                 return QUrl("http://127.0.0.1:5555/callback?error=access_denied&state=" + QUrlQuery(url).queryItemValue("state"));
             };
         },
         "The authorisation server refused the sign-in (access_denied)."},
        {"a token endpoint sending garbage", [](Harness& h) {
             FakeReply garbage;
             garbage.headers = {{"Content-Type", "application/json"}};
             garbage.pieces = {"<html>oops"};
             h.world->tokenReply = garbage;
         },
         "The authorisation server's token answer is not a JSON object."},
        {"a token endpoint refusing", [](Harness& h) { h.world->tokenReply = FakeReply::json({{"error", "invalid_client"}}).withStatusCode(401); },
         "The authorisation server refused the token request (invalid_client)."},
        {"an authorisation server over plain HTTP", [](Harness& h) { h.world->resourceMetadata["authorization_servers"] = QJsonArray{"http://auth.example.test"}; },
         "Quorvantel signs in over HTTPS only; http://auth.example.test is not an HTTPS address."},
        {"metadata for another resource", [](Harness& h) { h.world->resourceMetadata["resource"] = "https://other.example.test/mcp"; },
         "The MCP server's resource metadata is for another resource."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.bend(h);
        h.start();
        const auto& connected = h.connect();
        ASSERT_FALSE(connected.has_value());
        EXPECT_EQ(connected.error().message, c.message);
        EXPECT_FALSE(h.storage->tokens) << "nothing is kept from a failed sign-in";
    }
}

TEST(MCPOAuth, WithoutABrowserAnExpiredGrantAsksForANewSignIn)
{
    Harness h;
    h.storage->tokens = MCPOAuthTokens{"old", "Bearer", {}, std::nullopt, {}, "client-7"};
    h.world->validToken = "other";
    h.start(false);
    const auto& connected = h.connect();
    ASSERT_FALSE(connected.has_value());
    EXPECT_EQ(connected.error().kind, MCPClientError::Kind::unauthorized);
    EXPECT_EQ(connected.error().message, "The MCP server needs you to sign in again.");
}
