// The key checks of the hosted vendors: endpoints from the settings, the account each check
// labels, how failures reach the builder, and whole checks against the official TypeScript
// MCP server over HTTPS standing in for each vendor.
#include "FakeKeyCheckServer.h"
#include "SDKVendorServer.h"
#include "mcp/MCPNodeTools.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/vendors/HostedKeyChecks.h"
#include "plugins/vendors/StripeKeys.h"
#include "support/EventLoopWait.h"
#include "support/ExpectedEquality.h"
#include "support/TestTLS.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

using Outcome = Expected<PluginAccount, PluginConnectionError>;

// The callback stores its answer in a local. With the default timeout of 0 nothing waits, so the
// connector has to answer inside check() itself, as it does with the scripted transport and when
// it refuses a key or endpoint outright. Checks that talk to a real socket pass a timeout, and
// waitFor then waits until the answer is in or the time is up.
Outcome runCheck(PluginConnector& connector, const QString& key, int timeoutMs = 0)
{
    std::optional<Outcome> outcome;
    connector.check(key, [&](Outcome value) { outcome = std::move(value); });
    if (timeoutMs > 0)
        waitFor([&] { return outcome.has_value(); }, timeoutMs);
    EXPECT_TRUE(outcome.has_value()) << "the check never answered";
    // A check without an answer becomes an ordinary failure value, so the caller's comparison
    // still runs and reports a mismatch instead of reading an empty optional. This is also why the
    // line above uses EXPECT: ASSERT can't be used in a function that returns a value.
    return outcome.value_or(unexpected(PluginConnectionError::unreachable(QStringLiteral("no answer"))));
}

// Builds the expected account. A detail of std::nullopt stands for no detail at all, which is a
// different expectation from an empty string.
PluginAccount account(const char* label, std::optional<QString> detail) { return {QString::fromUtf8(label), std::move(detail)}; }
Outcome connected(const char* label, std::optional<QString> detail) { return account(label, std::move(detail)); }

// Result body of a tools/list answer: toolList(2) gives {"tools": [{"name": "t0"}, {"name":
// "t1"}]}. It carries no nextCursor, so in MCP terms it is a complete, single-page listing.
QJsonObject toolList(int count)
{
    QJsonArray tools;
    for (int i = 0; i < count; ++i)
        tools.append(QJsonObject{{"name", QStringLiteral("t%1").arg(i)}});
    return {{"tools", tools}};
}

// The .test domain is reserved and never resolves publicly. The URL has to be HTTPS to count as
// configured, but the scripted transport answers in its place, so no name lookup is needed.
const QUrl kVendorURL(QStringLiteral("https://mcp.vendor.test/mcp"));

// ---- accounts and counts ----------------------------------------------------------------

TEST(HostedKeyCheckAccounts, ToolCountsAndStripeModes)
{
    // Zero tools falls back to a general sentence rather than "0 tools available", and exactly one
    // tool takes the singular.
    EXPECT_EQ(cloudflareAccount(0), account("Cloudflare", QStringLiteral("Connected through Quorvantel")));
    EXPECT_EQ(gitHubAccount(1), account("GitHub", QStringLiteral("1 tool available")));
    EXPECT_EQ(cloudflareAccount(37).detail, QStringLiteral("37 tools available"));
    // The label of a fal account comes from webDomain in the settings; without that setting it is
    // plain "fal", as the empty settings below show.
    const auto withDomain = PluginEndpointSettings::fromJson(R"({"fal": {"webDomain": "fal.example"}})");
    EXPECT_EQ(falAccount(2, withDomain), account("fal.example", QStringLiteral("2 tools available")));
    EXPECT_EQ(falAccount(2, PluginEndpointSettings()).label, QStringLiteral("fal"));

    // The prefixes come from the shared settings, so the table below depends on those settings
    // defining both the rk_ and the sk_ kind.
    const StripeKeyPrefixes prefixes = StripeKeyPrefixes::fromSettings(PluginEndpointSettings::shared());
    EXPECT_EQ(prefixes.kindPrefixes(), (QStringList{"rk_", "sk_"}));
    // White space around a key is ignored, but the case of the prefix is not: "RK_TEST_abc" is
    // unknown although "rk_test_abc" is a test key. Publishable pk_ keys and the empty key are
    // unknown too, since neither matches a configured kind.
    const struct {
        const char* key;
        StripeKeyMode mode;
    } modes[] = {
        {" \n rk_test_abc \t", StripeKeyMode::test}, {"sk_test_abc", StripeKeyMode::test}, {"rk_live_abc", StripeKeyMode::live},
        {"sk_live_abc", StripeKeyMode::live},        {"pk_test_abc", StripeKeyMode::unknown}, {"RK_TEST_abc", StripeKeyMode::unknown},
        {"", StripeKeyMode::unknown},
    };
    // Comparing the modes as int makes a failure print a readable number, and the key streamed
    // after it names the row.
    for (const auto& row : modes)
        EXPECT_EQ(int(stripeKeyMode(QString::fromUtf8(row.key), prefixes)), int(row.mode)) << row.key;
    // Without prefixes in the settings every key is of unknown form.
    EXPECT_EQ(int(stripeKeyMode(QStringLiteral("rk_test_abc"), StripeKeyPrefixes{})), int(StripeKeyMode::unknown));
    EXPECT_TRUE(StripeKeyPrefixes{}.kindPrefixes().isEmpty());

    // The mode comes first and the tool count is joined to it with a middle dot. With zero tools
    // the mode stands alone, and only when the mode is unknown as well does the general sentence
    // appear.
    EXPECT_EQ(stripeAccount(12, StripeKeyMode::test), account("Stripe", QStringLiteral("test mode \u00B7 12 tools available")));
    EXPECT_EQ(stripeAccount(0, StripeKeyMode::test).detail, QStringLiteral("test mode"));
    EXPECT_EQ(stripeAccount(0, StripeKeyMode::live).detail, QStringLiteral("live"));
    EXPECT_EQ(stripeAccount(1, StripeKeyMode::live).detail, QStringLiteral("live \u00B7 1 tool available"));
    EXPECT_EQ(stripeAccount(0, StripeKeyMode::unknown).detail, QStringLiteral("Connected through Quorvantel"));
}

TEST(HostedKeyCheckAccounts, CompactCountsMoveToTheNextUnitInsteadOfReading1000)
{
    // The unit has to be chosen after rounding to one decimal. 999949 is 999.949K and rounds to
    // 999.9K, but 999950 is 999.95K and would round to 1000K, so it moves up to 1M; 999950000 does
    // the same at the step to 1B. Halves round up, so 1.25 billion reads 1.3B, and a trailing ".0"
    // is dropped, so 1000 reads 1K.
    const struct {
        qint64 count;
        const char* text;
    } rows[] = {
        {0, "0"},          {999, "999"},        {1000, "1K"},         {12345, "12.3K"},        {999949, "999.9K"},
        {999950, "1M"},    {999999, "1M"},      {1000000, "1M"},      {2500000, "2.5M"},       {999949999, "999.9M"},
        {999950000, "1B"}, {1250000000, "1.3B"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(vidIQCompactCount(row.count), QString::fromLatin1(row.text)) << row.count;
}

TEST(HostedKeyCheckAccounts, VidIQLabelsAndDetails)
{
    // Two locales with different grouping signs, to show which part of the detail follows the
    // locale: the credits change from 1,500 to 1.500, while the compact subscriber count keeps its
    // point as 12.3K in both.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // The subscriber count shown is that of the first channel, not a sum: 12345 gives 12.3K,
    // whereas adding Beta's 10 would make 12355 and read 12.4K. The other two channels appear only
    // as "+2" in the label.
    const QList<VidIQChannel> three{{"Alpha", 12345}, {"Beta", 10}, {"Gamma", std::nullopt}};
    EXPECT_EQ(vidIQAccount("Ada", {"a", "b", "c"}, three, 1500, us), account("Alpha +2", QStringLiteral("12.3K subscribers \u00B7 1,500 credits")));
    EXPECT_EQ(vidIQAccount("Ada", {"a", "b", "c"}, three, 1500, german).detail, QStringLiteral("12.3K subscribers \u00B7 1.500 credits"));
    // Missing credits and zero credits are different: std::nullopt leaves the credits out, and
    // here the whole detail with them, while 0 is a real balance and is shown.
    EXPECT_EQ(vidIQAccount(std::nullopt, {"a"}, {{"Solo", std::nullopt}}, std::nullopt, us), account("Solo", std::nullopt));
    EXPECT_EQ(vidIQAccount(std::nullopt, {"a"}, {{"Solo", std::nullopt}}, 0, us), account("Solo", QStringLiteral("0 credits")));
    // This and the next lines walk down the label's fallbacks: the first channel's title, then the
    // user's name, then the number of channel ids, and at last "vidIQ account". An empty name
    // counts as no name. The user name wins over the ids, so "Ada" with two ids reads "Ada" and
    // not "2 channels".
    EXPECT_EQ(vidIQAccount(std::nullopt, {}, {}, std::nullopt, us), account("vidIQ account", std::nullopt));
    EXPECT_EQ(vidIQAccount(QString(), {}, {}, std::nullopt, us).label, QStringLiteral("vidIQ account"));
    EXPECT_EQ(vidIQAccount("Ada", {"a", "b"}, {}, std::nullopt, us).label, QStringLiteral("Ada"));
    EXPECT_EQ(vidIQAccount(std::nullopt, {"a", "b"}, {}, std::nullopt, us).label, QStringLiteral("2 channels"));
    EXPECT_EQ(vidIQAccount(std::nullopt, {"a"}, {}, std::nullopt, us).label, QStringLiteral("1 channel"));
}

// ---- endpoints and hints ----------------------------------------------------------------

TEST(HostedKeyCheckEndpoints, FixedPathsFallbacksAndHosts)
{
    // Each entry exercises a different rule: a path and query to be replaced, a port to be kept, a
    // path to be dropped, plain HTTP, text that is no URL, and an empty string. Linear and Gmail
    // are left out on purpose of the table below, which asks for them as well.
    const auto settings = PluginEndpointSettings::fromJson(R"({
        "cloudflare": {"endpoint": "https://cf.example/anything?x=1"},
        "github": {"endpoint": "https://gh.example:8443"},
        "vercel": {"endpoint": "https://v.example/mcp"},
        "stripe": {"endpoint": "https://s.example"},
        "fal": {"endpoint": "http://fal.example"},
        "vidiq": {"endpoint": "not a url at all"},
        "notion": {"endpoint": ""}
    })");
    const struct {
        PluginID id;
        QUrl expected;
    } rows[] = {
        {PluginID::cloudflare, QUrl("https://cf.example/mcp")},
        {PluginID::github, QUrl("https://gh.example:8443/mcp/")},
        {PluginID::vercel, QUrl("https://v.example")},
        {PluginID::stripe, QUrl("https://s.example")},
        {PluginID::fal, QUrl::fromLocalFile("/invalid-fal-mcp")},
        {PluginID::linear, QUrl::fromLocalFile("/invalid-linear-mcp")},
        {PluginID::vidiq, QUrl()},
        {PluginID::notion, QUrl()},
        {PluginID::gmail, QUrl()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(hostedMCPEndpoint(row.id, settings), row.expected) << pluginIDRawValue(row.id).toStdString();

    // The application's own values, each set holding just its endpoint's host.
    EXPECT_EQ(stripeHostedEndpoint(), QUrl("https://mcp.stripe.com"));
    EXPECT_EQ(stripeAllowedHosts(), QSet<QString>{"mcp.stripe.com"});
    // Compared with the endpoint's own host instead of a literal, so the test holds for whichever
    // Cloudflare address the settings carry.
    EXPECT_EQ(cloudflareAllowedHosts(), QSet<QString>{cloudflareHostedEndpoint().host()});
    EXPECT_EQ(gitHubHostedEndpoint().path(), QStringLiteral("/mcp/"));
    // An endpoint that is empty must give an empty set of hosts, not a set that holds an empty
    // host name.
    EXPECT_TRUE(vidIQHostedEndpoint().isEmpty());
    EXPECT_TRUE(hostedMCPAllowedHosts(PluginID::vidiq).isEmpty());
}

TEST(HostedKeyCheckEndpoints, KeyHintsNameThePublishedPages)
{
    // The host names in the hints come from the settings, so these sentences hold for the shared
    // settings only as long as those hosts are unchanged.
    const auto& settings = PluginEndpointSettings::shared();
    EXPECT_EQ(hostedKeyCheckVendor(PluginID::cloudflare, settings).keyHint,
              QStringLiteral("Check it at dash.cloudflare.com/profile/api-tokens. Account tokens need Account Settings: Read; "
                             "IP-filtered tokens are not supported."));
    EXPECT_EQ(hostedKeyCheckVendor(PluginID::github, settings).keyHint,
              QStringLiteral("Check it at github.com/settings/personal-access-tokens (classic ghp_ or fine-grained github_pat_)."));
    EXPECT_EQ(hostedKeyCheckVendor(PluginID::vidiq, settings).keyHint, QStringLiteral("Check it at app.vidiq.com \u2192 Settings \u2192 MCP."));
    EXPECT_EQ(hostedKeyCheckVendor(PluginID::stripe, settings).keyHint,
              QStringLiteral("Check it at dashboard.stripe.com/apikeys (restricted key, not a secret key)."));
    // webDomain changes the page in the hint but not the vendor's name. Error sentences therefore
    // go on saying "fal", although falAccount labels the account with the domain.
    const auto fal = hostedKeyCheckVendor(PluginID::fal, PluginEndpointSettings::fromJson(R"({"fal": {"webDomain": "fal.example"}})"));
    EXPECT_EQ(fal.name, QStringLiteral("fal"));
    EXPECT_EQ(fal.keyHint, QStringLiteral("Check it at fal.example/dashboard/keys (API scope)."));
    // A missing host gives no hint rather than a sentence with a hole in it.
    EXPECT_FALSE(hostedKeyCheckVendor(PluginID::cloudflare, PluginEndpointSettings()).keyHint);
}

// ---- checks against scripted servers ----------------------------------------------------

TEST(HostedKeyCheck, UnconfiguredEndpointsFailBeforeAnyRequest)
{
    // Four ways for an endpoint to be unusable: empty, malformed, plain HTTP, and text without a
    // scheme or host. All of them have to end in the same "isn't configured" sentence, whether the
    // lookup gives an empty URL or a placeholder.
    const auto settings = PluginEndpointSettings::fromJson(R"({"cloudflare": {"endpoint": ""}, "github": {"endpoint": "{bad"},
                                                               "fal": {"endpoint": "http://fal.example/mcp"}, "vidiq": {"endpoint": "x"}})");
    FakeKeyCheckServer server;
    // A request that did slip through would be answered with HTTP 500 and so produce a different
    // error from the one expected, besides being recorded in server.sent.
    server.handler = [](const QJsonObject&) -> FakeKeyCheckServer::Answer { return PinnedHttpResponse{500, {}, {}}; };
    CloudflareConnector cloudflare({hostedMCPEndpoint(PluginID::cloudflare, settings), server.transport()});
    GitHubConnector github({hostedMCPEndpoint(PluginID::github, settings), server.transport()});
    FalConnector fal({hostedMCPEndpoint(PluginID::fal, settings), server.transport()});
    VidIQConnector vidiq({hostedMCPEndpoint(PluginID::vidiq, settings), server.transport()});
    // Stripe receives its plain HTTP URL directly, bypassing the settings lookup, which shows that
    // the connector checks the endpoint itself and does not rely on hostedMCPEndpoint having
    // filtered it.
    StripeConnector stripe({QUrl("http://127.0.0.1/mcp"), server.transport()});
    EXPECT_EQ(runCheck(cloudflare, "k").error(), PluginConnectionError::unreachable("Cloudflare isn't configured in this build."));
    EXPECT_EQ(runCheck(github, "k").error(), PluginConnectionError::unreachable("GitHub isn't configured in this build."));
    EXPECT_EQ(runCheck(fal, "k").error(), PluginConnectionError::unreachable("fal isn't configured in this build."));
    EXPECT_EQ(runCheck(vidiq, "k").error(), PluginConnectionError::unreachable("vidIQ isn't configured in this build."));
    EXPECT_EQ(runCheck(stripe, "k").error(), PluginConnectionError::unreachable("Stripe isn't configured in this build."));
    EXPECT_TRUE(server.sent.isEmpty());

    // The application's own clients: vidIQ and fal have no endpoint in this build.
    VidIQConnector defaultVidIQ;
    EXPECT_EQ(runCheck(defaultVidIQ, "k").error(), PluginConnectionError::unreachable("vidIQ isn't configured in this build."));
    FalConnector defaultFal;
    EXPECT_EQ(runCheck(defaultFal, "k").error(), PluginConnectionError::unreachable("fal isn't configured in this build."));
}

TEST(HostedKeyCheck, TheDefaultTransportReachesOnlyTheVendorsHost)
{
    // Stripe's own transport pointed elsewhere is refused before anything leaves the machine.
    StripeConnector stripe({QUrl(QStringLiteral("https://127.0.0.1:9/mcp")), defaultHostedKeyCheckClient(PluginID::stripe).transport});
    // This is the real transport, not the scripted one, so its refusal is given time to arrive
    // through the event loop.
    const Outcome outcome = runCheck(stripe, "rk_test_1", 5'000);
    // Stops here on an unexpected success, because the error may be read only when the outcome
    // holds one.
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), PluginConnectionError::unreachable("Couldn't reach Stripe: " + PluginPinnedHTTP::kUnexpectedHostText));
}

TEST(HostedKeyCheck, FailuresReachTheBuilderInTheVendorsWords)
{
    // The hints are dereferenced without a check, so the shared settings must define the hosts for
    // Cloudflare and vidIQ.
    const QString cloudflareHint = *hostedKeyCheckVendor(PluginID::cloudflare, PluginEndpointSettings::shared()).keyHint;
    const QString vidIQHint = *hostedKeyCheckVendor(PluginID::vidiq, PluginEndpointSettings::shared()).keyHint;
    // One failure to be injected at one step of a check. The connector is given as a factory
    // because the vendors are different types and every case needs a fresh connector bound to its
    // own server.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<PluginConnector>(const HostedKeyCheckClient&)> connector;
        const char* failingMethod; // the method whose answer is `answer`; the rest succeed
        FakeKeyCheckServer::Answer answer;
        PluginConnectionError expected;
    };
    const auto cloudflare = [](const HostedKeyCheckClient& c) { return std::make_unique<CloudflareConnector>(c); };
    const auto github = [](const HostedKeyCheckClient& c) { return std::make_unique<GitHubConnector>(c); };
    const auto fal = [](const HostedKeyCheckClient& c) { return std::make_unique<FalConnector>(c); };
    const auto vidiq = [](const HostedKeyCheckClient& c) { return std::make_unique<VidIQConnector>(c); };
    const auto stripe = [](const HostedKeyCheckClient& c) { return std::make_unique<StripeConnector>(c); };
    // The %1 is filled with the id of the request being answered, since a JSON-RPC reply repeats
    // that id. The handshake is request 1, and the first call after it is request 2, which is why
    // later cases use 2.
    const QByteArray rpcError = R"({"jsonrpc":"2.0","id":%1,"error":{"code":-32000,"message":"Token expired"}})";
    // The kind of error tells the user what to do. 401, 403, 402 and a JSON-RPC error mean the
    // vendor turned the key or account down, so they are "rejected"; other statuses, a missing
    // result, status 0 and transport failures say nothing about the key and are "unreachable". A
    // JSON-RPC message is passed on word for word. Without one the sentence names the refused
    // method, or for vidIQ the tool instead of "tools/call"; even an empty error object counts as
    // an error.
    const Case cases[] = {
        {"401", cloudflare, "initialize", PinnedHttpResponse{401, {}, {}}, PluginConnectionError::rejected("Cloudflare rejected this key. " + cloudflareHint)},
        {"403 on the listing", cloudflare, "tools/list", PinnedHttpResponse{403, {}, {}},
         PluginConnectionError::rejected("Cloudflare rejected this key. " + cloudflareHint)},
        {"403 from vidIQ", vidiq, "initialize", PinnedHttpResponse{403, {}, {}}, PluginConnectionError::rejected("vidIQ rejected this key. " + vidIQHint)},
        {"402", github, "initialize", PinnedHttpResponse{402, {}, {}},
         PluginConnectionError::rejected("GitHub says this account's plan doesn't include MCP access.")},
        {"500", fal, "tools/list", PinnedHttpResponse{500, {}, {}}, PluginConnectionError::unreachable("fal answered HTTP 500.")},
        {"JSON-RPC error on the handshake", stripe, "initialize", jsonAnswer(QJsonDocument::fromJson(QByteArray(rpcError).replace("%1", "1")).object()),
         PluginConnectionError::rejected("Token expired")},
        {"JSON-RPC error without a message", github, "tools/list", jsonAnswer(QJsonObject{{"id", 2}, {"error", QJsonObject{{"code", 1}}}}),
         PluginConnectionError::rejected("GitHub refused tools/list.")},
        {"listing without a result", stripe, "tools/list", jsonAnswer(QJsonObject{{"id", 2}}),
         PluginConnectionError::unreachable("Stripe answered tools/list without a result.")},
        {"vidIQ tool error", vidiq, "tools/call", jsonAnswer(QJsonObject{{"id", 2}, {"error", QJsonObject{}}}),
         PluginConnectionError::rejected("vidIQ refused vidiq_user_channels.")},
        {"not an HTTP answer", cloudflare, "initialize", PinnedHttpResponse{0, {}, {}},
         PluginConnectionError::unreachable("Cloudflare gave a non-HTTP response.")},
        {"not an HTTP answer for vidIQ", vidiq, "tools/call", PinnedHttpResponse{0, {}, {}},
         PluginConnectionError::unreachable("vidIQ gave a non-HTTP response.")},
        {"transport failure", stripe, "initialize", unexpected(MCPKeyCheckTransportError(QStringLiteral("TLS handshake failed"))),
         PluginConnectionError::unreachable("Couldn't reach Stripe: TLS handshake failed")},
    };
    for (const Case& c : cases) {
        FakeKeyCheckServer server;
        // Steps before the failing one must succeed or the check would never get to it: a case
        // failing on tools/list needs a good initialize first. The handler refers to the current
        // case and server, both of which live for this round of the loop.
        server.handler = [&](const QJsonObject& message) -> FakeKeyCheckServer::Answer {
            if (message["method"] == QLatin1String(c.failingMethod))
                return c.answer;
            if (message["method"] == "tools/list")
                return jsonAnswer(rpcResult(message, toolList(1)));
            // Also answers the message after the handshake; an empty result object is enough for
            // the connectors to go on.
            return jsonAnswer(rpcResult(message, {}));
        };
        const auto connector = c.connector({kVendorURL, server.transport()});
        EXPECT_EQ(runCheck(*connector, "key").error(), c.expected) << c.name;
    }
}

TEST(HostedKeyCheck, AnEventStreamAnswerCarriesTheListing)
{
    FakeKeyCheckServer server;
    server.handler = [](const QJsonObject& message) -> FakeKeyCheckServer::Answer {
        // Compact JSON is required here: an event's data field ends at the line break, so indented
        // output would be cut after its first line.
        const QByteArray data = QJsonDocument(rpcResult(message, message["method"] == "tools/list" ? toolList(4) : QJsonObject())).toJson(QJsonDocument::Compact);
        // The blank line at the end closes the event; by the event-stream format an event without
        // it is never delivered.
        return PinnedHttpResponse{200, {{"Content-Type", "text/event-stream"}}, "event: message\ndata: " + data + "\n\n"};
    };
    GitHubConnector github({kVendorURL, server.transport()});
    EXPECT_EQ(runCheck(github, " ghp_x "), connected("GitHub", QStringLiteral("4 tools available")));
    // Three messages make up a check with a one-page listing: initialize, the initialized
    // notification and tools/list.
    ASSERT_EQ(server.sent.size(), 3);
    // Every message must carry the key, not just the first. The two spaces after "Bearer" are the
    // separator and the key's own leading space, as GitHub's key is sent untrimmed.
    for (const SentKeyCheck& sent : server.sent)
        EXPECT_TRUE(sent.request.headers.contains(qMakePair(QByteArray("Authorization"), QByteArray("Bearer  ghp_x "))));
}

// ---- whole checks against the official server over HTTPS ---------------------------------

constexpr int kCheckTimeoutMs = 10'000;

TEST(HostedKeyCheckOverHTTPS, ToolListingsOfTheOfficialServer)
{
    // The server runs on Node, so without its packages the test is skipped rather than reported as
    // failed.
    if (const auto missing = nodePackagesMissing({"sdk"}))
        GTEST_SKIP() << missing->toStdString();
    SDKVendorServer server;
    // The route gives the number of tools and the page size. "/tools/300/100" needs three pages of
    // 100. "/tools/400/100" has a fourth page, but the check stops at 300 names, so it also makes
    // three requests and reports 300. "/tools/260/300" fits on one page, so its count comes from a
    // single request.
    const struct {
        const char* route;
        const char* detail;
        qsizetype listRequests;
    } rows[] = {
        {"/tools/0/100", "Connected through Quorvantel", 1}, {"/tools/1/100", "1 tool available", 1},
        {"/tools/37/100", "37 tools available", 1},          {"/tools/300/100", "300 tools available", 3},
        {"/tools/400/100", "300 tools available", 3},
        {"/tools/260/300", "260 tools available", 1},
    };
    for (const auto& row : rows) {
        CloudflareConnector cloudflare(server.client(QString::fromLatin1(row.route)));
        EXPECT_EQ(runCheck(cloudflare, "cf-token", kCheckTimeoutMs), connected("Cloudflare", QString::fromLatin1(row.detail))) << row.route;
        // The 2 stands for initialize and the initialized notification, which come before the list
        // requests. Each call yields the requests since the previous one; otherwise the counts of
        // earlier rows would add up here.
        const QList<QJsonObject> seen = server.seen(2 + row.listRequests);
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const QJsonObject& s) { return s["method"] == "tools/list"; }), row.listRequests)
            << row.route << ": no page is asked for past the name limit";
        for (const QJsonObject& request : seen)
            EXPECT_EQ(request["auth"].toString(), QStringLiteral("Bearer cf-token")) << row.route;
    }

    // The key travels exactly as given: none for an empty key, spaces kept.
    GitHubConnector github(server.client(QStringLiteral("/tools/2/100")));
    ASSERT_TRUE(runCheck(github, QString(), kCheckTimeoutMs).has_value());
    // Null means the request had no Authorization header at all, which differs from a header with
    // an empty token.
    for (const QJsonObject& request : server.seen(3))
        EXPECT_EQ(request["auth"], QJsonValue(QJsonValue::Null));
    ASSERT_TRUE(runCheck(github, QStringLiteral("  ghp_abc "), kCheckTimeoutMs).has_value());
    // HTTP drops white space at the end of a header value; the spaces in front arrive.
    for (const QJsonObject& request : server.seen(3))
        EXPECT_EQ(request["auth"].toString(), QStringLiteral("Bearer   ghp_abc"));

    // Twelve tools at five a page arrive as 5, 5 and 2 and must be added up. The spaces around the
    // key must not hide its test mode.
    StripeConnector stripe(server.client(QStringLiteral("/tools/12/5")));
    EXPECT_EQ(runCheck(stripe, QStringLiteral(" rk_test_51abc "), kCheckTimeoutMs), connected("Stripe", QStringLiteral("test mode \u00B7 12 tools available")));
}

TEST(HostedKeyCheckOverHTTPS, VidIQReadsChannelsAndCredits)
{
    if (const auto missing = nodePackagesMissing({"sdk"}))
        GTEST_SKIP() << missing->toStdString();
    // The connector is given no locale, so the default one is pinned here to make the credits read
    // "1,500" on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SDKVendorServer server;
    // The calls are listed in the order they must arrive. With no channels there is nothing to
    // look up, so the request by ids is left out. A failing balance costs only the credits and the
    // check still succeeds, whereas a refusal of the first tool ends the check at once and its
    // message becomes the error.
    const struct {
        const char* route;
        Outcome expected;
        QStringList calls;
    } rows[] = {
        {"/vidiq/three", connected("Alpha +2", QStringLiteral("12.3K subscribers \u00B7 1,500 credits")),
         {"vidiq_user_channels", "vidiq_get_channels_by_ids", "vidiq_balance"}},
        {"/vidiq/failingBalance", connected("Solo", QStringLiteral("2.5M subscribers")),
         {"vidiq_user_channels", "vidiq_get_channels_by_ids", "vidiq_balance"}},
        {"/vidiq/nothing", connected("vidIQ account", std::nullopt), {"vidiq_user_channels", "vidiq_balance"}},
        {"/vidiq/untitled", connected("2 channels", QStringLiteral("1,234,567 credits")),
         {"vidiq_user_channels", "vidiq_get_channels_by_ids", "vidiq_balance"}},
        {"/vidiq/rejectedUser", unexpected(PluginConnectionError::rejected("This key has no MCP access.")), {"vidiq_user_channels"}},
    };
    for (const auto& row : rows) {
        VidIQConnector vidiq(server.client(QString::fromLatin1(row.route)));
        EXPECT_EQ(runCheck(vidiq, "vq-key", kCheckTimeoutMs), row.expected) << row.route;
        QStringList calls;
        QJsonObject idsArguments;
        // Two handshake messages come before the tool calls; they are skipped in the loop so that
        // only tool names are compared.
        for (const QJsonObject& request : server.seen(2 + row.calls.size())) {
            if (request["method"] != "tools/call")
                continue;
            calls.append(request["tool"].toString());
            // Only the lookup by ids takes arguments. The other tools must still be sent an
            // object, and an empty one.
            if (request["tool"] == "vidiq_get_channels_by_ids")
                idsArguments = request["arguments"].toObject();
            else
                EXPECT_EQ(request["arguments"].toObject(), QJsonObject()) << row.route;
        }
        EXPECT_EQ(calls, row.calls) << row.route;
        // The ids sent must be the ones behind the label: c1 and c3 are the two that "2 channels"
        // counts when no title is available.
        if (QString::fromLatin1(row.route) == "/vidiq/untitled")
            EXPECT_EQ(idsArguments, (QJsonObject{{"channelIds", QJsonArray{"c1", "c3"}}}));
    }
    // The default locale is global to the process, so it is set back for the tests that run
    // afterwards.
    QLocale::setDefault(QLocale::system());
}

// ---- Resend and RevenueCat ------------------------------------------------------------

TEST(MailAndSubscriptionKeyChecks, EndpointsHintsAndAccounts)
{
    // Resend's path is replaced by /mcp, Meta Ads gets /ads, and RevenueCat's plain HTTP address
    // is refused in favour of its placeholder, following the same rules as the other vendors.
    const auto settings = PluginEndpointSettings::fromJson(R"({
        "resend": {"endpoint": "https://r.example/other"},
        "revenuecat": {"endpoint": "http://rc.example/mcp"},
        "metaads": {"endpoint": "https://m.example"}
    })");
    EXPECT_EQ(hostedMCPEndpoint(PluginID::resend, settings), QUrl("https://r.example/mcp"));
    EXPECT_EQ(hostedMCPEndpoint(PluginID::revenuecat, settings), QUrl::fromLocalFile("/invalid-revenuecat-mcp"));
    EXPECT_EQ(hostedMCPEndpoint(PluginID::metaads, settings), QUrl("https://m.example/ads"));
    EXPECT_EQ(hostedMCPEndpoint(PluginID::resend, PluginEndpointSettings()), QUrl::fromLocalFile("/invalid-resend-mcp"));
    // Meta Ads has no fallback: without a usable setting there is no endpoint at all.
    EXPECT_EQ(hostedMCPEndpoint(PluginID::metaads, PluginEndpointSettings()), QUrl());

    EXPECT_EQ(revenueCatHostedEndpoint(), QUrl("https://mcp.revenuecat.ai/mcp"));
    EXPECT_EQ(revenueCatAllowedHosts(), QSet<QString>{"mcp.revenuecat.ai"});
    // Resend's endpoint is never empty, because a missing setting gives the file placeholder. A
    // test for "is it configured" has to look at the scheme, as the next line does.
    EXPECT_FALSE(resendHostedEndpoint().isEmpty());
    // Both size checks hold whether or not the vendor is configured: a usable endpoint allows
    // exactly its one host, and a placeholder or an empty URL allows none.
    EXPECT_EQ(resendAllowedHosts().size(), resendHostedEndpoint().scheme() == "https" ? 1 : 0);
    EXPECT_EQ(metaAdsAllowedHosts().size(), metaAdsHostedEndpoint().isEmpty() ? 0 : 1);

    const auto& shared = PluginEndpointSettings::shared();
    EXPECT_EQ(hostedKeyCheckVendor(PluginID::resend, shared).keyHint,
              QStringLiteral("Check it at resend.com/api-keys (prefer Sending access, scoped to one verified domain)."));
    EXPECT_EQ(hostedKeyCheckVendor(PluginID::revenuecat, shared).keyHint,
              QStringLiteral("Check it at app.revenuecat.com \u2192 Project settings \u2192 API keys (v2 secret key, not a public SDK key)."));
    EXPECT_EQ(resendAccount(0), account("Resend", QStringLiteral("Connected through Quorvantel")));
    EXPECT_EQ(revenueCatAccount(37), account("RevenueCat", QStringLiteral("37 tools available")));
    // The connectors are looked up by the vendor's id string, so a vendor missing from this table
    // could not be checked by name.
    EXPECT_TRUE(hostedKeyCheckConnectors().contains("resend"));
    EXPECT_TRUE(hostedKeyCheckConnectors().contains("revenuecat"));
}

TEST(MailAndSubscriptionKeyChecks, RevenueCatRefusesKeysThatCannotWorkWithoutSendingThem)
{
    FakeKeyCheckServer server;
    // The server would accept any key, so a refusal can only have come from the connector itself.
    server.handler = [](const QJsonObject& message) -> FakeKeyCheckServer::Answer {
        if (message["method"] == "tools/list")
            return jsonAnswer(rpcResult(message, toolList(2)));
        return jsonAnswer(rpcResult(message, {}));
    };
    RevenueCatConnector revenueCat({kVendorURL, server.transport()});
    // A key with a known public prefix gets told what it is; anything else that isn't a plausible
    // secret key gets the more general sentence.
    const auto publicKey = PluginConnectionError::rejected(QStringLiteral("That's a public SDK key. Paste a v2 secret API key (sk_\u2026)."));
    const auto notSecret = PluginConnectionError::rejected(QStringLiteral("Paste a v2 secret API key (sk_\u2026), not a public SDK key."));
    // Public prefixes match in any case and after trimming, so "APPL_AbCdEf123" and " goog_abc\n"
    // are both recognised. The secret prefix is case-sensitive, so "SK_abcdefgh" is refused.
    // "sk_abc" has the right prefix but only six characters, one short of the seven that "sk_abcd"
    // passes with below.
    const struct {
        const char* key;
        PluginConnectionError expected;
    } refusals[] = {
        {"APPL_AbCdEf123", publicKey}, {" goog_abc\n", publicKey}, {"rcb_x", publicKey}, {"test_abcdefgh", publicKey},
        {"sk_abc", notSecret},         {"SK_abcdefgh", notSecret},  {"rk_abcdefgh", notSecret},
    };
    for (const auto& row : refusals)
        EXPECT_EQ(runCheck(revenueCat, QString::fromUtf8(row.key)).error(), row.expected) << row.key;
    EXPECT_TRUE(server.sent.isEmpty());

    // Seven characters pass, and a pasted line break never reaches the header.
    EXPECT_EQ(runCheck(revenueCat, QStringLiteral(" sk_abcd\r\n")), connected("RevenueCat", QStringLiteral("2 tools available")));
    // Without this the loop below would pass on an empty list and prove nothing about the header.
    ASSERT_FALSE(server.sent.isEmpty());
    for (const SentKeyCheck& sent : server.sent)
        EXPECT_TRUE(sent.request.headers.contains(qMakePair(QByteArray("Authorization"), QByteArray("Bearer sk_abcd"))));

    // The application's Resend client has no endpoint in this build.
    ResendConnector defaultResend;
    EXPECT_EQ(runCheck(defaultResend, "re_key").error(), PluginConnectionError::unreachable("Resend isn't configured in this build."));
}

TEST(MailAndSubscriptionKeyChecksOverHTTPS, ListingsAndRefusalsOfTheOfficialServer)
{
    if (const auto missing = nodePackagesMissing({"sdk"}))
        GTEST_SKIP() << missing->toStdString();
    SDKVendorServer server;
    ResendConnector resend(server.client(QStringLiteral("/tools/3/100")));
    EXPECT_EQ(runCheck(resend, QStringLiteral("re_123"), kCheckTimeoutMs), connected("Resend", QStringLiteral("3 tools available")));
    // The listing fits on one page, so handshake, notification and listing make three requests,
    // and each must carry the key.
    for (const QJsonObject& request : server.seen(3))
        EXPECT_EQ(request["auth"].toString(), QStringLiteral("Bearer re_123"));

    RevenueCatConnector revenueCat(server.client(QStringLiteral("/tools/1/100")));
    // No timeout is passed because these refusals come from inside check(), before any connection
    // is made.
    EXPECT_FALSE(runCheck(revenueCat, QStringLiteral("APPL_PUBLICKEY")).has_value());
    EXPECT_FALSE(runCheck(revenueCat, QStringLiteral("sk_abc")).has_value());
    EXPECT_EQ(runCheck(revenueCat, QStringLiteral("sk_live_key\n"), kCheckTimeoutMs), connected("RevenueCat", QStringLiteral("1 tool available")));
    // The server saw the one accepted check only, with the key trimmed.
    const QList<QJsonObject> seen = server.seen(3);
    // A request made for either refused key would show up here as a surplus, or as a different
    // token in the loop below.
    EXPECT_EQ(seen.size(), 3);
    for (const QJsonObject& request : seen)
        EXPECT_EQ(request["auth"].toString(), QStringLiteral("Bearer sk_live_key"));
}

} // namespace
