// The browser sign-in of the hosted MCP plugins: whole sign-ins against a fake MCP server and
// its authorisation server over HTTPS (test CA) into a real sealed token store, the browser
// played by a real GET of the redirect; the failures that must leave an earlier sign-in as
// it was; the relay's authoriser; and the account labels.
#include "support/ExpectedEquality.h"
#include "plugins/FakeContinuousSleep.h"
#include "plugins/DefaultPluginUpstreamFactory.h"
#include "plugins/HostedMCPSignIn.h"
#include "plugins/PluginConnectionStore.h"
#include "plugins/PinnedMCPHTTPClient.h"
#include "plugins/RedirectingBrowser.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"
#include "support/TestHTTPSHost.h"

#include "mcp/MCPTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Joins three dot-separated pieces: a header and the claims in unpadded base64url, then the
// literal "sig", which is no real signature. Empty claims give the payload "{}", encoded as "e30".
// Sign-in tests can issue the result as an access token, and the label tests feed it to
// accountEmailFromJWT.
QString jwtWith(const QJsonObject& claims)
{
    const auto part = [](const QByteArray& bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"none"})") + u'.' + part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + QStringLiteral(".sig");
}

// The record a previous sign-in would have left. Each call builds an equal value, so a test can
// save one and later compare the store with another. Its client id differs from the
// "registered-now" that the server hands out, which tells reuse of a client apart from a new
// registration.
PluginOAuthAccessToken earlierToken()
{
    PluginOAuthAccessToken token;
    token.value = QStringLiteral("earlier-access");
    token.tokenType = QStringLiteral("Bearer");
    token.refreshToken = QStringLiteral("earlier-refresh");
    token.clientID = QStringLiteral("registered-before");
    token.authorizationServer = QUrl(QStringLiteral("https://auth.example.test"));
    return token;
}

// A hosted MCP server with 12 tools behind OAuth, and its authorisation server, on one
// loopback HTTPS host.
struct HostedServer {
    HTTPSHost host;
    // Read when /auth/token is called, so a test that wants another token sets it before the
    // sign-in starts.
    QString issuedToken = QStringLiteral("fresh-access");
    QString validToken; // what /mcp accepts
    QStringList registrations;
    QList<QUrlQuery> tokenForms;
    int toolsListed = 0;

    HostedServer()
    {
        // One handler plays both servers and chooses by path. A sign-in meets a 401 on /mcp,
        // follows the two metadata documents, registers if it has no client id, trades the code at
        // /auth/token and comes back to /mcp with the new token. The lambda captures this, so the
        // object has to stay where it was constructed.
        host.handler = [this](const QByteArray& method, const QString& path, const QByteArray& head, const QByteArray& body) {
            const QByteArray json = "Content-Type: application/json\r\n";
            const auto object = [&](const QJsonObject& value) { return HTTPSHost::Answer{200, json, QJsonDocument(value).toJson(QJsonDocument::Compact)}; };
            const QString origin = host.origin();
            if (path == "/mcp") {
                // Answered before the bearer check, so a DELETE gets 200 whatever token it
                // carries.
                if (method == "DELETE")
                    return HTTPSHost::Answer{200, {}, {}};
                // Until a token has been issued validToken is empty and every other request to
                // /mcp is refused, including one with "earlier-access". The explicit isEmpty test
                // keeps a header of just "Bearer " from counting as a match. The challenge names
                // the resource metadata, from which the client finds the authorisation server.
                if (validToken.isEmpty() || headerOf(head, "Authorization") != "Bearer " + validToken.toUtf8())
                    return HTTPSHost::Answer{401, "WWW-Authenticate: Bearer resource_metadata=\"" + origin.toUtf8() + "/.well-known/oauth-protected-resource/mcp\"\r\n", {}};
                const QJsonObject message = QJsonDocument::fromJson(body).object();
                // A JSON-RPC message without an id is a notification and gets no result, just an
                // accepted status with an empty body.
                if (!message.contains("id"))
                    return HTTPSHost::Answer{202, {}, {}};
                if (message["method"] == "initialize")
                    return object(rpcResult(message["id"], initializeResult()));
                // Any request with an id other than initialize ends up here, whatever its method.
                // The twelve entries are where the "12 tools" of the account label comes from.
                QJsonArray tools;
                for (int i = 0; i < 12; ++i)
                    tools.append(QJsonObject{{"name", QStringLiteral("tool_%1").arg(i)}, {"inputSchema", QJsonObject{{"type", "object"}}}});
                // Lets a test tell that a successful sign-in listed the tools once and that a
                // failed one never got this far.
                ++toolsListed;
                return object(rpcResult(message["id"], QJsonObject{{"tools", tools}}));
            }
            if (path == "/.well-known/oauth-protected-resource/mcp")
                return object({{"resource", origin + "/mcp"}, {"authorization_servers", QJsonArray{origin + "/auth"}}});
            // The issuer has a path, /auth, so its metadata lives at the well-known prefix
            // followed by that path, as RFC 8414 lays down. Offering S256 lets the client use
            // PKCE.
            if (path == "/.well-known/oauth-authorization-server/auth")
                return object({{"issuer", origin + "/auth"}, {"authorization_endpoint", origin + "/auth/authorize"},
                               {"token_endpoint", origin + "/auth/token"}, {"registration_endpoint", origin + "/auth/register"},
                               {"code_challenge_methods_supported", QJsonArray{"S256"}}});
            // Keeps the raw registration body, so the length of the list is the number of times a
            // client registered.
            if (path == "/auth/register") {
                registrations.append(QString::fromUtf8(body));
                return HTTPSHost::Answer{201, json, R"({"client_id":"registered-now"})"};
            }
            // Any form posted here succeeds. From this moment /mcp accepts the issued token and
            // nothing else, so listing tools afterwards proves that the client moved on to the new
            // token.
            if (path == "/auth/token") {
                tokenForms.append(QUrlQuery(QString::fromUtf8(body)));
                validToken = issuedToken;
                return object({{"access_token", issuedToken}, {"token_type", "Bearer"}, {"expires_in", 3600}, {"refresh_token", "fresh-refresh"}});
            }
            return HTTPSHost::Answer{404, {}, {}};
        };
    }

    static QJsonObject initializeResult()
    {
        return {{"protocolVersion", "2025-06-18"}, {"capabilities", QJsonObject{{"tools", QJsonObject()}}},
                {"serverInfo", QJsonObject{{"name", "Hosted"}, {"version", "1"}}}};
    }
    static QJsonObject rpcResult(const QJsonValue& id, const QJsonObject& result)
    {
        return {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
    }

    // Points three plugins at the same /mcp endpoint, with the loopback address as the host for
    // "mcp". It goes through fromJson, so the tests also depend on the settings parser accepting
    // this shape. The origin is read at the time of the call.
    PluginEndpointSettings settings() const
    {
        QJsonObject root;
        for (const char* id : {"linear", "higgsfield", "apollo"})
            root[id] = QJsonObject{{"endpoint", host.origin() + "/mcp"}, {"hosts", QJsonObject{{"mcp", "127.0.0.1"}}}};
        return PluginEndpointSettings::fromJson(QJsonDocument(root).toJson());
    }
};

// Everything one sign-in needs, with its own server, folder, store, browser and clock, so that
// runs share nothing. The result callback and the token store lookup capture this, so a run must
// outlive the sign-in it starts.
struct SignInRun {
    HostedServer server;
    QTemporaryDir folder;
    std::shared_ptr<PluginOAuthTokenStore> store;
    RedirectingBrowser browser;
    FakeContinuousSleep clock;
    // Empty until the sign-in answers. That lets wait() tell "no answer yet" from an answer that
    // is an error.
    std::optional<Expected<PluginAccount, PluginConnectionError>> outcome;
    std::function<void()> cancel;

    // The store's name is built from the plugin id, for example "linear_gateway_oauth", and the
    // files in the folder carry that name.
    explicit SignInRun(const QString& pluginID = QStringLiteral("linear"))
    {
        store = std::make_shared<PluginOAuthTokenStore>(QUrl::fromLocalFile(folder.path()), pluginID + QStringLiteral("_gateway_oauth"));
        // By default the browser comes back with a granted code. A case that wants a refusal
        // replaces this query before it calls start().
        browser.callbackQuery = QStringLiteral("code=the-code&state=%state");
    }

    // Builds a fresh set on each call, so a test can change one field, such as the token stores or
    // the settings, and leave the rest working. The set refers back to the run's store and must
    // not be used after the run is gone.
    HostedMCPSignInOptions options()
    {
        HostedMCPSignInOptions options;
        options.openBrowser = browser.opener();
        // The pinned client reaches the server only if three things agree: the loopback host is
        // allowed, the policy names the server's actual port, and the test CA is among the
        // accepted authorities.
        PluginPinnedHTTP::Policy policy;
        policy.allowedHosts = {QStringLiteral("127.0.0.1")};
        policy.loopbackPort = server.host.port();
        PinnedHttpConfiguration configuration;
        configuration.extraCACertificates = {TestTLS::shared().ca};
        options.http = std::make_shared<PinnedMCPHTTPClient>(std::make_shared<PinnedHttpClient>(configuration), policy);
        options.settings = server.settings();
        // Gives the same store for any plugin id, so the test and the sign-in look at one object.
        options.tokenStores = [this](const QString&) { return store; };
        // Time stands still unless a test fires the clock, so the 300 second limit can be tested
        // without waiting for it.
        options.sleep = clock.sleep();
        return options;
    }

    // The id has to be one that pluginIDFromRawValue knows, because its optional is dereferenced
    // without a check.
    void start(const QString& pluginID = QStringLiteral("linear")) { start(Plugin::card(*pluginIDFromRawValue(pluginID)), options()); }
    void start(const Plugin& card, HostedMCPSignInOptions options)
    {
        // Keeps the returned function so a test can cancel the sign-in midway. The callback also
        // enforces that a sign-in answers at most once, which matters when a cancel or timeout
        // meets a late reply.
        cancel = connectHostedMCPOAuth(card, std::move(options), [this](Expected<PluginAccount, PluginConnectionError> result) {
            EXPECT_FALSE(outcome.has_value()) << "answered twice";
            outcome = std::move(result);
        });
    }

    // Runs the event loop for up to 15 seconds. If no answer comes, the expectation fails and an
    // unreachable error is stored, so the returned reference still points at a value and the
    // caller can go on. ASSERT_TRUE can't be used here, since it needs a function returning void.
    const Expected<PluginAccount, PluginConnectionError>& wait()
    {
        EXPECT_TRUE(waitFor([this] { return outcome.has_value(); }, 15'000));
        if (!outcome)
            outcome.emplace(unexpected(PluginConnectionError::unreachable("never answered")));
        return *outcome;
    }

    // What a fresh start of the app would read back.
    std::optional<PluginOAuthAccessToken> reloaded() const
    {
        // A new store object has to read the files, so this shows what reached the disk and not
        // what run.store may hold in memory. The name is fixed to Linear's, so it suits runs for
        // that plugin.
        return PluginOAuthTokenStore(QUrl::fromLocalFile(folder.path()), QStringLiteral("linear_gateway_oauth")).load();
    }
};

} // namespace

TEST(HostedMCPSignIn, SignsInSealsTheTokenAndLabelsTheAccount)
{
    SignInRun run;
    // Saved before the start, so the sign-in finds a client id to reuse and an old token to
    // replace.
    run.store->save(earlierToken());
    run.start();
    const auto& result = run.wait();
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    EXPECT_EQ(*result, (PluginAccount{"Linear workspace", QStringLiteral("12 tools available through Quorvantel")}));
    // The count in the label came from a single tools/list, made with the new token.
    EXPECT_EQ(run.server.toolsListed, 1);

    // The earlier client id was offered, so no new registration, and the browser went to
    // the server's authorize page with it.
    EXPECT_TRUE(run.server.registrations.isEmpty());
    // Stops the test here if the count is wrong, because the next lines index the first opened
    // address.
    ASSERT_EQ(run.browser.opened.size(), 1);
    EXPECT_EQ(QUrlQuery(run.browser.opened[0]).queryItemValue("client_id"), "registered-before");
    EXPECT_TRUE(run.browser.opened[0].toString().startsWith(run.server.host.origin() + "/auth/authorize?"));

    // Value and refresh token come from the token response. The response carries no client id, so
    // the sign-in itself must copy the one it used into the new record, or the next sign-in would
    // have to register again.
    const auto stored = run.reloaded();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value, "fresh-access");
    EXPECT_EQ(stored->refreshToken, "fresh-refresh");
    EXPECT_EQ(stored->clientID, "registered-before");
    // The live store and the one read back from disk have to agree.
    EXPECT_EQ(run.store->load(), stored);
    // Mode 0600 is read and write for the owner alone, and both files of the store must have it.
    for (const char* suffix : {".key", ".enc"})
        EXPECT_EQ(modeOf(run.folder.filePath(QStringLiteral("linear_gateway_oauth") + suffix)), 0600u) << suffix;
}

TEST(HostedMCPSignIn, HiggsfieldIsLabelledWithTheTokensAddress)
{
    SignInRun run(QStringLiteral("higgsfield"));
    // The access token is itself a JWT here, so the same string serves as the bearer token for
    // /mcp and as the source of the address in the label.
    run.server.issuedToken = jwtWith({{"email", "maker@studio.test"}});
    run.start(QStringLiteral("higgsfield"));
    const auto& result = run.wait();
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    EXPECT_EQ(result->label, "maker@studio.test");
    EXPECT_EQ(run.server.registrations.size(), 1) << "a first sign-in registers its client";
    // Read through run.store because reloaded() looks under Linear's name. Nothing was saved
    // before this run, so the client id is the one the server has just handed out.
    EXPECT_EQ(run.store->load()->clientID, "registered-now");
}

// Each case ends a sign-in at another point before a token is issued. The error must be the exact
// rejected text, and the earlier token must be untouched both in the live store and on disk.
TEST(HostedMCPSignIn, AFailedSignInLeavesTheEarlierTokenAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(SignInRun&)> act; // after the start
        QString expected;
        bool opensBrowser = true;
    };
    const Case cases[] = {
        {"browser never returns",
         [](SignInRun& run) {
             // The page opens but no redirect ever arrives, so the sign-in is left waiting for its
             // time limit.
             run.browser.returns = false;
             run.start();
             // The 300 second sleep begins only after the discovery requests, which run over real
             // HTTPS. Firing the clock before the sleep is pending would release nothing. A failed
             // ASSERT here leaves just the lambda; the loop below still goes on to wait().
             ASSERT_TRUE(waitFor([&] { return run.clock.pending(300s) == 1; }));
             EXPECT_FALSE(run.outcome);
             run.clock.fire(300s);
         },
         "Linear couldn't finish connecting: Linear sign-in timed out. Try connecting again."},
        {"cancelled while waiting",
         [](SignInRun& run) {
             run.browser.returns = false;
             run.start();
             ASSERT_TRUE(waitFor([&] { return run.clock.pending(300s) == 1; }));
             // Cancelling still answers the callback, in the same words as a timeout.
             run.cancel();
         },
         "Linear couldn't finish connecting: Linear sign-in timed out. Try connecting again."},
        {"browser cannot open",
         [](SignInRun& run) {
             // The opener is still called and reports failure, which is why this case also expects
             // one opened address.
             run.browser.opens = false;
             run.start();
         },
         "Linear couldn't finish connecting: Quorvantel couldn't open the Linear sign-in page."},
        {"sign-in declined",
         [](SignInRun& run) {
             // The redirect still carries a state, and the error code from the query ends up in
             // brackets in the message.
             run.browser.callbackQuery = "error=access_denied&state=%state";
             run.start();
         },
         "Linear couldn't finish connecting: The authorisation server refused the sign-in (access_denied)."},
    };
    for (const Case& c : cases) {
        // A new run for each case keeps its counts, its clock and its stored token apart from
        // those of the case before.
        SignInRun run;
        run.store->save(earlierToken());
        c.act(run);
        const auto& result = run.wait();
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), PluginConnectionError::rejected(c.expected)) << c.name << ": " << result.error().description().toStdString();
        // One check covers the store in use, the next a store opened afresh, so neither a change
        // in memory nor one on disk can go unnoticed.
        EXPECT_EQ(run.store->load(), earlierToken()) << c.name;
        EXPECT_EQ(run.reloaded(), earlierToken()) << c.name;
        EXPECT_EQ(run.server.toolsListed, 0) << c.name;
        EXPECT_EQ(run.browser.opened.size(), 1) << c.name;
    }
}

// Three separate reasons lead to the same notConnectable error: the plugin itself, a lookup that
// yields no token store, and a missing endpoint. The error carries the display name from the card,
// "GitHub", and not the id "github".
TEST(HostedMCPSignIn, PluginsThatCannotSignInThisWayAreNotConnectable)
{
    SignInRun run;
    run.start(QStringLiteral("github"));
    EXPECT_EQ(run.wait().error(), PluginConnectionError::notConnectable("GitHub"));

    SignInRun storeless;
    HostedMCPSignInOptions options = storeless.options();
    options.tokenStores = [](const QString&) { return std::shared_ptr<PluginOAuthTokenStore>(); };
    storeless.start(Plugin::card(PluginID::linear), options);
    EXPECT_EQ(storeless.wait().error(), PluginConnectionError::notConnectable("Linear"));

    SignInRun endpointless;
    options = endpointless.options();
    options.settings = PluginEndpointSettings::fromJson(R"({"linear":{"endpoint":"","hosts":{"mcp":""}}})");
    endpointless.start(Plugin::card(PluginID::linear), options);
    EXPECT_EQ(endpointless.wait().error(), PluginConnectionError::notConnectable("Linear"));
    // The refusal comes before the user is sent anywhere.
    EXPECT_TRUE(endpointless.browser.opened.isEmpty());
}

TEST(HostedMCPSignIn, TheRelaysAuthoriserOnlyUsesTheStoredToken)
{
    HostedServer server;
    QTemporaryDir folder;
    auto store = std::make_shared<PluginOAuthTokenStore>(QUrl::fromLocalFile(folder.path()), QStringLiteral("linear_gateway_oauth"));
    const auto lookup = [&](const QString&) { return store; };
    const PluginEndpointSettings settings = server.settings();

    // Returns an empty string when an authoriser is made and the error text otherwise, so a wrong
    // success shows up as a mismatch with the expected words. No HTTP client is passed: making the
    // authoriser and reading a stored token need none here.
    const auto message = [&](const QString& id) {
        const auto made = makeHostedMCPAuthorizer(id, nullptr, lookup, settings);
        return made ? QString() : made.error().description();
    };
    EXPECT_EQ(message("linear"), "Linear needs to be connected again on the Plugins screen.") << "no token yet";
    store->save(earlierToken());
    // The lookup ignores the id, so Stripe is offered Linear's token as well and is still refused.
    // An unknown id has no display name, so the message says "This plugin", and the leading blank
    // in " linear" isn't trimmed away.
    EXPECT_EQ(message("stripe"), "Stripe needs to be connected again on the Plugins screen.");
    EXPECT_EQ(message("nonesuch"), "This plugin needs to be connected again on the Plugins screen.");
    EXPECT_EQ(message(" linear"), "This plugin needs to be connected again on the Plugins screen.");

    const auto authorizer = makeHostedMCPAuthorizer("linear", nullptr, lookup, settings);
    ASSERT_TRUE(authorizer.has_value());
    QObject context;
    std::optional<Expected<QByteArray, MCPClientError>> header;
    (*authorizer)->authorization(&context, [&](Expected<QByteArray, MCPClientError> value) { header = std::move(value); });
    // The header may be handed over later than the call, so the test waits for it before reading.
    ASSERT_TRUE(waitFor([&] { return header.has_value(); }));
    // The header is made of the scheme and the stored access token. An error would turn into
    // "failed" and not match.
    EXPECT_EQ(header->value_or("failed"), "Bearer earlier-access");
}

TEST(HostedMCPSignIn, AccountLabels)
{
    PluginOAuthAccessToken record = earlierToken();
    const QList<QJsonObject> none;
    struct Case {
        PluginID id;
        const char* label;
    };
    // The record's access token isn't a JWT, so Higgsfield falls back to its generic label instead
    // of an address. GitHub's label is its bare name. The empty tool list gives the "0 tools" in
    // every detail line.
    for (const Case& c : {Case{PluginID::apollo, "Apollo workspace"}, Case{PluginID::linear, "Linear workspace"},
                          Case{PluginID::supabase, "Supabase organization"}, Case{PluginID::vercel, "Vercel team"},
                          Case{PluginID::notion, "Notion workspace"}, Case{PluginID::sentry, "Sentry organization"},
                          Case{PluginID::higgsfield, "Higgsfield account"}, Case{PluginID::github, "GitHub"}})
        EXPECT_EQ(hostedMCPAccountLabel(none, record, Plugin::card(c.id)), (PluginAccount{c.label, QStringLiteral("0 tools available through Quorvantel")}));

    struct JWTCase {
        const char* name;
        QString token;
        std::optional<QString> email;
    };
    // The payload is the second piece once empty pieces are dropped: a leading dot before a whole
    // JWT is harmless, while ".." before a lone payload leaves one piece and no answer. A string
    // email claim decides the result even without an @; the username is tried when email is
    // missing or not a string. The standard Base64 alphabet with padding is accepted too. "e30xx"
    // has five characters, one more than a group of four, which no Base64 can encode. "[1]" parses
    // but isn't an object.
    const JWTCase jwts[] = {
        {"email", jwtWith({{"email", "a@b.test"}}), QStringLiteral("a@b.test")},
        {"username", jwtWith({{"preferred_username", "u@b.test"}}), QStringLiteral("u@b.test")},
        {"email without @ wins over username", jwtWith({{"email", "nobody"}, {"preferred_username", "u@b.test"}}), std::nullopt},
        {"email not a string", jwtWith({{"email", 5}, {"preferred_username", "u@b.test"}}), QStringLiteral("u@b.test")},
        {"no claims", jwtWith({}), std::nullopt},
        {"not a JWT", QStringLiteral("opaque-token"), std::nullopt},
        {"empty pieces dropped", QStringLiteral("..") + jwtWith({{"email", "a@b.test"}}).section(u'.', 1, 1), std::nullopt},
        {"leading empty piece", QStringLiteral(".") + jwtWith({{"email", "a@b.test"}}), QStringLiteral("a@b.test")},
        {"padded payload", QStringLiteral("h.") + QString::fromLatin1(QByteArray(R"({"email":"a@b.c"})").toBase64()) + ".s",
         QStringLiteral("a@b.c")},
        {"bad Base64", QStringLiteral("h.e30*.s"), std::nullopt},
        {"length one past a quad", QStringLiteral("h.e30xx.s"), std::nullopt},
        {"payload an array", QStringLiteral("h.") + QString::fromLatin1(QByteArray("[1]").toBase64()) + ".s", std::nullopt},
        {"non-ASCII payload", QStringLiteral("h.ée30.s"), std::nullopt},
    };
    for (const JWTCase& c : jwts)
        EXPECT_EQ(accountEmailFromJWT(c.token), c.email) << c.name;
}

TEST(HostedMCPSignIn, ApolloAsksForNoScopeThatCouldSpendOrTrack)
{
    MCPAuthChallenge challenge;
    challenge.scheme = QStringLiteral("Bearer");
    // Two blanks in a row and a capital letter are deliberate. Purchase:credits is blocked
    // regardless of case, data_source:write is blocked too, and what remains comes back sorted and
    // joined by single blanks. The challenge's scopes win over the server's list.
    challenge.parameters.insert(QStringLiteral("scope"), QStringLiteral("read:contacts  Purchase:credits read:accounts data_source:write"));
    MCPAuthorizationServerMetadata server;
    server.scopesSupported = {QStringLiteral("send_install_email"), QStringLiteral("read:all")};
    EXPECT_EQ(apolloGatewayScopeSelector(challenge, nullptr, server).value(), "read:accounts read:contacts");
    // Without a challenge or resource metadata the server's own list is used, and
    // send_install_email is filtered out of it.
    EXPECT_EQ(apolloGatewayScopeSelector(std::nullopt, nullptr, server).value(), "read:all");
    // Every scope blocked, or none offered: the sign-in stops rather than take the defaults.
    MCPProtectedResourceMetadata resource;
    resource.scopesSupported = {QStringLiteral("website_visitor:read"), QStringLiteral("domain_tracker")};
    // Both scopes of the resource are blocked, and the selector doesn't move on to the server's
    // read:all. A source that offers scopes settles the choice even when none survive.
    EXPECT_EQ(apolloGatewayScopeSelector(std::nullopt, &resource, server).error(), kApolloNoScopeText);
    EXPECT_EQ(apolloGatewayScopeSelector(std::nullopt, nullptr, MCPAuthorizationServerMetadata{}).error(), kApolloNoScopeText);
}

// The application's own wiring: the connection store's default hosted sign-in runs the MCP
// OAuth authoriser through the app's browser opener, seals the token, and the gateway's
// upstream for the plugin then lists the server's tools with it.
TEST(HostedMCPSignIn, TheStoresDefaultSignInConnectsAndTheGatewayListsTheTools)
{
    SignInRun run;
    HostedMCPSignInOptions base = run.options();
    base.openBrowser = nullptr; // the store puts the application's opener in
    // Set through the class and not on a store, so the opener is shared by the whole process. It
    // has to be in place before connectOAuth.
    PluginConnectionStore::setBrowserOpener(run.browser.opener());
    QTemporaryDir data;
    PluginConnectionStore::Options options;
    // The connection records go to a folder of their own, while the tokens stay in the run's
    // folder, where reloaded() and the mode checks look.
    options.directory = QUrl::fromLocalFile(data.path());
    options.tokenStores = base.tokenStores;
    options.hostedSignIn = PluginConnectionStore::defaultHostedSignIn(base);
    PluginConnectionStore store(std::move(options));

    store.connectOAuth(QStringLiteral("linear"));
    // connectOAuth has no callback, so the state is polled. Leaving "connecting" ends the wait on
    // success and on failure alike, and the next assertion can then print the failure's message.
    ASSERT_TRUE(waitFor([&] { return store.connection("linear").value_or(PluginConnection::disconnected()).state()
                                  != PluginConnection::State::connecting; }, 15'000));
    const auto connected = store.connection("linear");
    ASSERT_EQ(connected->state(), PluginConnection::State::connected)
        << (connected->message() ? connected->message()->toStdString() : std::string());
    EXPECT_EQ(run.browser.opened.size(), 1);
    EXPECT_TRUE(run.browser.opened[0].toString().startsWith(run.server.host.origin() + "/auth/authorize?"));
    // The server offers S256, and the authorise address must say that the client took it.
    const QUrlQuery authorize(run.browser.opened[0]);
    EXPECT_EQ(authorize.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(run.server.registrations.size(), 1) << "no client id was stored, so the client registers";
    ASSERT_TRUE(run.reloaded());
    EXPECT_EQ(run.reloaded()->value, "fresh-access");
    for (const char* suffix : {".key", ".enc"})
        EXPECT_EQ(modeOf(run.folder.filePath(QStringLiteral("linear_gateway_oauth") + suffix)), 0600u) << suffix;
    // Reads the raw bytes, past the store's own decryption, to look for the access token.
    QFile sealed(run.folder.filePath(QStringLiteral("linear_gateway_oauth.enc")));
    ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
    EXPECT_FALSE(sealed.readAll().contains("fresh-access")) << "the token is sealed, not written in the clear";
    // The credential given to the gateway is made without a token. The relay fetches the token
    // through the authoriser below.
    ASSERT_EQ(store.gatewayCredential("linear"), PluginGatewayCredential::oauthMCP());

    // The relay the gateway builds for the plugin lists the tools with the stored token.
    const PluginGatewayDescriptor descriptor = PluginGatewayDescriptor::buildCatalogue(run.server.settings()).value(PluginID::linear);
    DefaultPluginUpstreamFactory factory;
    factory.remoteOptions.http = base.http;
    // The relay asks for an authoriser by plugin id. This builds one over the same token stores as
    // the sign-in and passes an error on unchanged.
    factory.remoteOptions.makeAuthorizer = [&](const QString& id) -> Expected<std::shared_ptr<MCPHTTPAuthorizer>, PluginGatewayError> {
        auto made = makeHostedMCPAuthorizer(id, base.http, base.tokenStores, run.server.settings());
        if (!made)
            return unexpected(made.error());
        return std::shared_ptr<MCPHTTPAuthorizer>(*made);
    };
    auto upstream = factory.make(descriptor, PluginGatewayCredential::oauthMCP());
    ASSERT_TRUE(upstream) << upstream.error().description().toStdString();
    std::optional<Expected<QList<QJsonObject>, PluginGatewayError>> listed;
    (*upstream)->listTools([&](auto result) { listed = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return listed.has_value(); }, 15'000));
    ASSERT_TRUE(listed->has_value()) << listed->error().description().toStdString();
    // The server answers 401 to anything but "fresh-access", so twelve entries mean that the relay
    // read the token the sign-in had sealed.
    EXPECT_EQ((*listed)->size(), 12);
    // Takes the shared opener out again, since it belongs to this run's browser.
    PluginConnectionStore::setBrowserOpener({});

    // A plugin this build names no server for says so on its card.
    QTemporaryDir other;
    PluginConnectionStore::Options bare;
    bare.directory = QUrl::fromLocalFile(other.path());
    HostedMCPSignInOptions nowhere;
    nowhere.settings = PluginEndpointSettings::fromJson("{}");
    bare.hostedSignIn = PluginConnectionStore::defaultHostedSignIn(nowhere);
    PluginConnectionStore unconfigured(std::move(bare));
    unconfigured.connectOAuth(QStringLiteral("sentry"));
    // Waits for the failed state itself, so a connection that has no record yet, which counts as
    // disconnected, doesn't end the wait early.
    ASSERT_TRUE(waitFor([&] { return unconfigured.connection("sentry").value_or(PluginConnection::disconnected()).state()
                                  == PluginConnection::State::failed; }, 5'000));
    ASSERT_TRUE(unconfigured.connection("sentry")->message());
    EXPECT_EQ(*unconfigured.connection("sentry")->message(), QStringLiteral("Sentry isn't configured in this build."));
}
