// The upstream factory over every plugin and credential, the Unity relay check on a temporary
// home folder, and the token sources of the direct-API plugins.
#include "plugins/DefaultPluginUpstreamFactory.h"
#include "plugins/Plugin.h"
#include "plugins/PluginConnectionStore.h"
#include "plugins/UnityRelay.h"

#include "MCPUpstreamTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::credentialOfKind;

namespace {

using Kind = PluginGatewayCredential::Kind;

// Made-up hosts under example.test, so the expected host lists and prefixes further down depend on
// this text and not on the settings the application ships with. A host changed here has to be
// changed in those tables too.
const PluginEndpointSettings kEndpoints = PluginEndpointSettings::fromJson(R"({
    "gmail": { "hosts": { "gmailAPI": "gmail.example.test" } },
    "googleads": { "hosts": { "googleAdsAPI": "ads.example.test" } },
    "quickbooks": { "hosts": { "api": "qb.example.test", "sandbox": "sandbox-qb.example.test" } },
    "slack": { "hosts": { "main": "slack.example.test", "www": "www.slack.example.test", "webAPI": "apps.slack.example.test" } },
    "shopify": { "keyCheck": { "shopDomainSuffix": ".myshopify.com", "adminTokenPrefix": "shpat_" } } })");

// The relay path that factory() injects. The Unity row in the table expects it back unchanged, so
// it must differ from whatever a search of the relay folder could return.
const QString kRelay = QStringLiteral("/opt/elsewhere/relay_custom");
// Shop domain and admin token in one string, joined by a colon. The Shopify row expects the two
// halves back separately: acme.myshopify.com and shpat_0123abcd.
const QString kShopSecret = QStringLiteral("acme.myshopify.com:shpat_0123abcd");

// Builds the descriptor that a test hands to make(). The name comes from the plugin's card,
// because the refusal texts begin with that name.
PluginGatewayDescriptor descriptor(PluginID id, PluginUpstreamKind kind)
{
    PluginGatewayDescriptor d;
    d.id = id;
    d.name = Plugin::card(id).name;
    d.upstream = std::move(kind);
    if (d.upstream.kind() == PluginUpstreamKind::Kind::remoteMCP)
        d.allowedHosts = {d.upstream.endpoint().host()};
    return d;
}

// The default secret is also what the Slack row expects to find as its token, so the two strings
// must stay the same.
PluginGatewayCredential credential(Kind kind, const QString& secret = QStringLiteral("sk_live_key"))
{
    return credentialOfKind(kind, secret);
}

// A factory with its outside sources replaced: hosts, relay path, Ads tokens and remote
// authorizer. It is returned by value, so a test can change the fields of its own without touching
// another test.
DefaultPluginUpstreamFactory factory()
{
    DefaultPluginUpstreamFactory f;
    f.endpoints = kEndpoints;
    f.unityRelay = kRelay;
    // A callable that yields a null token source. The Google Ads row still expects an upstream, so
    // building one must not need a usable source.
    f.googleadsTokens = [] { return std::shared_ptr<GoogleAdsAccessTokenProviding>(); };
    // The stored OAuth grants are another test's; here any plugin has one.
    f.remoteOptions.makeAuthorizer = [](const QString&) {
        // A successful result that holds a null authorizer, which is different from an error. It
        // lets the oauthMCP credential get as far as a built upstream without any stored grant.
        return Expected<std::shared_ptr<MCPHTTPAuthorizer>, PluginGatewayError>(std::shared_ptr<MCPHTTPAuthorizer>());
    };
    return f;
}

// Counts what this process has open by listing Linux's /proc/self/fd. Listing the folder takes a
// descriptor itself, but it does so on both counts, so only the difference between two counts
// means something.
int openDescriptors()
{
    // The entries are links, many of them to sockets, pipes or devices. QDir::System is needed to
    // list those; with QDir::Files alone, a leaked socket would not be counted.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// The table test tries each plugin with this whole list, and whatever a row does not accept must
// be refused. A new credential kind is tested only once it is added here.
const QList<Kind> kAllKinds{Kind::bearer, Kind::oauthMCP, Kind::oauthGoogle, Kind::oauthMeta, Kind::oauthIntuit, Kind::loopback};

// The upstream the factory should build for an accepted credential, checked by its type and
// what it was given.
using Check = std::function<bool(const std::shared_ptr<PluginToolProviding>&, const PluginGatewayCredential&)>;

// Checks for a remote upstream, either bare or inside a guard. With RemoteMCPPlugin as Wrapper the
// made object itself must be the remote one, so an unexpected guard fails; with a guard type, a
// missing guard fails.
template <class Wrapper>
Check remoteInside(PluginID id)
{
    return [id](const std::shared_ptr<PluginToolProviding>& made, const PluginGatewayCredential&) {
        const auto wrapper = std::dynamic_pointer_cast<Wrapper>(made);
        std::shared_ptr<PluginToolProviding> inner = made;
        // The branch is dropped at compile time for the bare case, so Wrapper needs an inner field
        // only when it is a guard.
        if constexpr (!std::is_same_v<Wrapper, RemoteMCPPlugin>) {
            if (!wrapper)
                return false;
            inner = wrapper->inner;
        }
        const auto remote = std::dynamic_pointer_cast<RemoteMCPPlugin>(inner);
        // The id and endpoint must be those of the descriptor given to make(). This catches a
        // factory that builds the right type with another plugin's data.
        return remote && remote->descriptor.id == id && remote->descriptor.upstream.endpoint() == QUrl(QStringLiteral("https://mcp.example.test/mcp"));
    };
}

// A check by type alone. The dynamic cast also accepts subclasses of T, which is why the YouTube
// row compares typeid instead.
template <class T>
Check isA()
{
    return [](const std::shared_ptr<PluginToolProviding>& made, const PluginGatewayCredential&) { return bool(std::dynamic_pointer_cast<T>(made)); };
}

} // namespace

// Runs 24 rows against six credential kinds, 144 calls in all. The 16 remote rows accept two kinds
// each and the other eight rows one each, so 40 calls must build an upstream and 104 must be
// refused. X has no row; its refusal is tested through makeUpstream further down.
TEST(PluginUpstreamFactory, EveryPluginGetsItsUpstreamOrItsRefusal)
{
    const auto remote = PluginUpstreamKind::remoteMCP(QUrl(QStringLiteral("https://mcp.example.test/mcp")));
    const QString reconnect = QStringLiteral(" needs to be connected again on the Plugins screen.");
    struct Row {
        PluginID id;
        PluginUpstreamKind kind;
        // Kinds from kAllKinds that are not in this list must be refused, so leaving one out is a
        // claim too, not a gap.
        QList<Kind> accepted;
        Check check;
        QString refusal; // for every other credential; the plugin's name is put in front
    };
    QList<Row> rows;
    // These twelve are expected as a bare remote upstream with no guard around it.
    for (PluginID id : {PluginID::apollo, PluginID::vidiq, PluginID::higgsfield, PluginID::fal, PluginID::github, PluginID::linear,
                        PluginID::cloudflare, PluginID::supabase, PluginID::vercel, PluginID::notion, PluginID::sentry, PluginID::unreal})
        rows.append({id, remote, {Kind::bearer, Kind::oauthMCP}, remoteInside<RemoteMCPPlugin>(id), QStringLiteral(" is not an OAuth MCP plugin.")});
    // The next four must come wrapped in their own guard. If the factory handed out the plain
    // remote upstream, the cast to the guard type would give null and the row would fail.
    rows.append({PluginID::stripe, remote, {Kind::bearer, Kind::oauthMCP}, remoteInside<StripeGuardedPlugin>(PluginID::stripe), QStringLiteral(" is not an OAuth MCP plugin.")});
    rows.append({PluginID::revenuecat, remote, {Kind::bearer, Kind::oauthMCP}, remoteInside<RevenueCatGuardedPlugin>(PluginID::revenuecat), QStringLiteral(" is not an OAuth MCP plugin.")});
    rows.append({PluginID::resend, remote, {Kind::bearer, Kind::oauthMCP}, remoteInside<ResendGuardedPlugin>(PluginID::resend), QStringLiteral(" is not an OAuth MCP plugin.")});
    rows.append({PluginID::metaads, remote, {Kind::bearer, Kind::oauthMCP}, remoteInside<MetaAdsGuardedPlugin>(PluginID::metaads), QStringLiteral(" is not an OAuth MCP plugin.")});
    const auto local = PluginUpstreamKind::localREST();
    rows.append({PluginID::gmail, local, {Kind::oauthGoogle}, isA<GmailRESTPlugin>(), reconnect});
    rows.append({PluginID::googleads, local, {Kind::oauthGoogle}, isA<GoogleAdsRESTPlugin>(), reconnect});
    // Compares the exact class, so a subclass of StubRESTPlugin with behaviour of its own would
    // not pass for the stub.
    rows.append({PluginID::youtube, local, {Kind::oauthGoogle}, [](const auto& made, const auto&) {
                     return typeid(*made) == typeid(StubRESTPlugin);
                 }, reconnect});
    rows.append({PluginID::quickbooks, local, {Kind::oauthIntuit}, isA<QuickBooksRESTPlugin>(), reconnect});
    rows.append({PluginID::shopify, local, {Kind::bearer}, [](const auto& made, const auto&) {
                     // The secret here is kShopSecret, so the check shows that the factory split
                     // it into domain and token before building the plugin.
                     const auto shop = std::dynamic_pointer_cast<ShopifyRESTPlugin>(made);
                     return shop && shop->credentials == ShopifyCredentials{QStringLiteral("acme.myshopify.com"), QStringLiteral("shpat_0123abcd")};
                 }, reconnect});
    rows.append({PluginID::slack, local, {Kind::bearer}, [](const auto& made, const auto&) {
                     const auto slack = std::dynamic_pointer_cast<SlackRESTPlugin>(made);
                     return slack && slack->token == QStringLiteral("sk_live_key");
                 }, reconnect});
    rows.append({PluginID::blender, local, {Kind::loopback}, [](const auto& made, const auto&) {
                     const auto blender = std::dynamic_pointer_cast<BlenderRESTPlugin>(made);
                     // If the first cast fails, the transport is not touched and tcp stays null,
                     // so the row fails instead of crashing. The address, port 9876 and the 60
                     // seconds are the factory's defaults, as factory() sets none of them.
                     const auto tcp = blender ? std::dynamic_pointer_cast<BlenderTCPTransport>(blender->transport) : nullptr;
                     return tcp && tcp->host == QStringLiteral("127.0.0.1") && tcp->port == 9876 && tcp->timeoutSeconds == 60;
                 }, reconnect});
    rows.append({PluginID::unity, PluginUpstreamKind::stdioMCP(), {Kind::loopback}, [](const auto& made, const auto&) {
                     const auto relay = std::dynamic_pointer_cast<StdioMCPPlugin>(made);
                     // The executable is the injected kRelay and --mcp is its one argument.
                     return relay && relay->executable == kRelay && relay->arguments == QStringList{QStringLiteral("--mcp")}
                            && relay->descriptor.id == PluginID::unity;
                 }, reconnect});

    // Taken before the factory is built, so a descriptor that the factory itself keeps open would
    // show in the final comparison as well.
    const int descriptorsBefore = openDescriptors();
    const DefaultPluginUpstreamFactory f = factory();
    for (const Row& row : rows) {
        const PluginGatewayDescriptor d = descriptor(row.id, row.kind);
        for (Kind kind : kAllKinds) {
            SCOPED_TRACE(d.name.toStdString() + " with credential " + std::to_string(int(kind)));
            // Shopify needs a secret of its own shape. The plain key has no colon, so with it even
            // the accepted bearer credential would be refused and the row would fail for the wrong
            // reason.
            const auto cred = credential(kind, row.id == PluginID::shopify ? kShopSecret : QStringLiteral("sk_live_key"));
            const auto made = f.make(d, cred);
            if (row.accepted.contains(kind)) {
                // An ASSERT, because the next line dereferences the result.
                ASSERT_TRUE(made) << qPrintable(made.error().description());
                EXPECT_TRUE(row.check(*made, cred));
            } else {
                // The kind of error counts as well as its words. For a remote row, loopback is
                // denied with a text of its own, while oauthGoogle is unavailable with the row's
                // refusal; a local or stdio row answers unavailable for each kind it does not
                // accept.
                ASSERT_FALSE(made);
                // A hosted endpoint is no loopback server, whatever the credential says.
                if (row.kind == remote && kind == Kind::loopback)
                    EXPECT_EQ(made.error(), PluginGatewayError::denied(d.name + QStringLiteral(" only talks to a loopback HTTP MCP on this computer.")));
                else
                    EXPECT_EQ(made.error(), PluginGatewayError::unavailable(d.name + row.refusal));
            }
        }
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore) << "making upstreams opens no socket, pipe or file";
}

// Pairs a plugin with an upstream kind it has no adapter for. The two Blender cases differ only in
// credential, and their different texts show which test comes first.
TEST(PluginUpstreamFactory, RefusalsOfPluginsWithoutAnAdapter)
{
    const DefaultPluginUpstreamFactory f = factory();
    const struct {
        PluginID id;
        PluginUpstreamKind kind;
        Kind credential;
        const char* text;
    } cases[] = {
        // For stdio the credential is tested before the id.
        {PluginID::blender, PluginUpstreamKind::stdioMCP(), Kind::bearer, "Blender needs to be connected again on the Plugins screen."},
        {PluginID::blender, PluginUpstreamKind::stdioMCP(), Kind::loopback, "Blender has no stdio MCP adapter in this build."},
        {PluginID::github, PluginUpstreamKind::localREST(), Kind::bearer, "GitHub has no local REST adapter in this build."},
    };
    for (const auto& c : cases) {
        const auto made = f.make(descriptor(c.id, c.kind), credential(c.credential));
        ASSERT_FALSE(made) << c.text;
        EXPECT_EQ(made.error(), PluginGatewayError::unavailable(QString::fromUtf8(c.text)));
    }

    // A stored Shopify secret that no longer parses asks for a new connect, never in the parser's words.
    for (const char* secret : {"acme.myshopify.com", "acme.myshopify.com:token", "http://acme.myshopify.com:shpat_1", "acme.example.com:shpat_1",
                               "-acme.myshopify.com:shpat_1", "acme.myshopify.com:shpat_", ""}) {
        // Each secret breaks the shape in its own way: no colon, a token without the prefix, an
        // http scheme, a foreign domain, a leading hyphen, a prefix with nothing after it, and an
        // empty string. All seven must end in the same sentence.
        const auto made = f.make(descriptor(PluginID::shopify, PluginUpstreamKind::localREST()), credential(Kind::bearer, QString::fromUtf8(secret)));
        ASSERT_FALSE(made) << secret;
        EXPECT_EQ(made.error(), PluginGatewayError::unavailable(QStringLiteral("Shopify needs to be connected again on the Plugins screen.")));
    }
    // The lenient side: outer spaces, an https scheme, capitals, spaces around the colon, a second
    // colon in the token and a trailing newline still parse. Only the success is tested here, not
    // the cleaned values.
    EXPECT_TRUE(ShopifyCredentials::parse(QStringLiteral(" https://ACME-2.myshopify.com : shpat_x:y \n")).has_value());
}

TEST(PluginUpstreamFactory, EachCallBuildsItsOwnUpstreamAndDefaultTransports)
{
    // Not const, unlike in the tests above, because the token source and the Gmail transport are
    // replaced along the way.
    DefaultPluginUpstreamFactory f = factory();
    int adsTokenCalls = 0;
    // Counts how often the factory asks for a token source. It captures the counter by reference,
    // so the factory must not be used after this test's locals are gone.
    f.googleadsTokens = [&] {
        ++adsTokenCalls;
        return std::shared_ptr<GoogleAdsAccessTokenProviding>();
    };
    const auto google = credential(Kind::oauthGoogle);
    // Finds the transport inside whichever plugin was made. An unlisted type gives null, which
    // then fails the ASSERT on the casts below. The return type is written out because the last
    // branch returns a bare nullptr.
    const auto transportOf = [](const std::shared_ptr<PluginToolProviding>& made) -> std::shared_ptr<PluginHTTPTransport> {
        if (auto p = std::dynamic_pointer_cast<GmailRESTPlugin>(made))
            return p->transport;
        if (auto p = std::dynamic_pointer_cast<GoogleAdsRESTPlugin>(made))
            return p->transport;
        if (auto p = std::dynamic_pointer_cast<QuickBooksRESTPlugin>(made))
            return p->transport;
        // Slack keeps its transport one level deeper, in its client.
        if (auto p = std::dynamic_pointer_cast<SlackRESTPlugin>(made))
            return p->client.transport;
        return nullptr;
    };
    // What each default transport may reach, derived from kEndpoints. Google Ads adds /v25/ to its
    // host, and QuickBooks lists the live and the sandbox host with the same path. Slack's third
    // host is allowed but has no prefix, and Gmail has a host and an empty prefix list.
    const struct {
        PluginID id;
        PluginGatewayCredential credential;
        QStringList hosts;
        QStringList prefixes;
    } cases[] = {
        {PluginID::gmail, google, {"gmail.example.test"}, {}},
        {PluginID::googleads, google, {"ads.example.test"}, {"https://ads.example.test/v25/"}},
        {PluginID::quickbooks, credential(Kind::oauthIntuit), {"qb.example.test", "sandbox-qb.example.test"},
         {"https://qb.example.test/v3/company/", "https://sandbox-qb.example.test/v3/company/"}},
        {PluginID::slack, credential(Kind::bearer), {"slack.example.test", "www.slack.example.test", "apps.slack.example.test"},
         {"https://slack.example.test/api/", "https://www.slack.example.test/api/"}},
    };
    for (const auto& c : cases) {
        const auto d = descriptor(c.id, PluginUpstreamKind::localREST());
        const auto first = f.make(d, c.credential);
        // The same descriptor and credential again, so a factory that kept and reused an earlier
        // upstream or transport would be caught.
        const auto second = f.make(d, c.credential);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first->get(), second->get());
        const auto one = std::dynamic_pointer_cast<PinnedPluginTransport>(transportOf(*first));
        const auto two = std::dynamic_pointer_cast<PinnedPluginTransport>(transportOf(*second));
        ASSERT_TRUE(one && two);
        EXPECT_NE(one, two) << "no transport is shared between upstreams";
        EXPECT_EQ(one->policy().allowedHosts, c.hosts);
        EXPECT_EQ(one->policy().allowedPrefixes, c.prefixes);
        EXPECT_FALSE(one->policy().allowLoopbackHTTP);
        // Building leaves the transport closed, which fits the descriptor count in the table test.
        EXPECT_FALSE(one->isOpen());
    }
    // Two Google Ads upstreams were made, so two calls: one for each upstream, and none for the
    // other three plugins.
    EXPECT_EQ(adsTokenCalls, 2);

    // An injected transport is used as it is, and the factory is copied with its fields.
    f.gmailTransport = std::make_shared<PinnedPluginTransport>(PluginPinnedHTTP::Policy{});
    const DefaultPluginUpstreamFactory copy = f;
    // The copy was taken after the transport was set, so both factories hold the same pointer. The
    // comparison is by identity: a new transport built for the Gmail host would fail it.
    const auto made = copy.make(descriptor(PluginID::gmail, PluginUpstreamKind::localREST()), google);
    EXPECT_EQ(transportOf(*made), f.gmailTransport);

    // Through the gateway's asynchronous interface, the same answer.
    bool answered = false;
    // The callback has to run before makeUpstream returns. The flag is read straight afterwards
    // with no event loop in between, and a later call would write to a local that no longer
    // exists.
    f.makeUpstream(descriptor(PluginID::x, PluginUpstreamKind::localREST()), google, QString(), [&](auto result) {
        answered = true;
        EXPECT_EQ(result.error(), PluginGatewayError::unavailable(QStringLiteral("X has no local REST adapter in this build.")));
    });
    EXPECT_TRUE(answered);
}

TEST(PluginUpstreamFactory, TheToolLessUpstreamsListNothingAndRefuseCalls)
{
    // The factory is a temporary that is gone after this statement, so the upstream has to work
    // without it. YouTube stands for the upstreams without tools, as the table expects the stub
    // for it.
    const auto made = factory().make(descriptor(PluginID::youtube, PluginUpstreamKind::localREST()), credential(Kind::oauthGoogle));
    ASSERT_TRUE(made);
    // An optional tells an empty list from no answer at all. If the callback did not run at once,
    // the value would be missing and the comparison would fail.
    std::optional<QList<QJsonObject>> tools;
    (*made)->listTools([&](auto result) { tools = *result; });
    EXPECT_EQ(tools, QList<QJsonObject>());
    std::optional<PluginCallFailure> failure;
    (*made)->callTool(QStringLiteral("search"), std::nullopt, [&](auto result) { failure = result.error(); });
    EXPECT_EQ(failure, PluginCallFailure(PluginGatewayError::denied(QStringLiteral("That tool is not granted to this agent session."))));
    bool ended = false;
    (*made)->shutdown([&] { ended = true; });
    EXPECT_TRUE(ended);
}

TEST(PluginUpstreamFactory, TheUnityRelayMustBeAnExecutableInsideTheRelayFolder)
{
    // Two separate folders: one plays the user's home, the other holds a relay that is good in
    // itself but in the wrong place.
    QTemporaryDir home;
    QTemporaryDir outside;
    // Only the path is formed here. The folder must not exist yet, since the first case tests
    // exactly that.
    const QDir relayDir(home.filePath(QStringLiteral(".unity/relay")));
    // Writes a tiny script and then sets its permissions outright. With exec false the owner may
    // only read and write it, so the missing execute bit is the one thing wrong with the file.
    const auto executable = [](const QString& path, bool exec = true) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(exec ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner);
    };
    const QString outsideRelay = outside.filePath(QStringLiteral("relay_linux_x64"));
    // Its name and permissions would pass, so when the link to it is refused, the target's
    // location must be the reason.
    executable(outsideRelay);

    // The order matters: the second case creates the relay folder, and the link and the file
    // without execute bits need it to be there.
    const struct {
        const char* what;
        std::function<void()> prepare; // builds the candidate "relay_candidate" (or not)
        bool accepted;
    } cases[] = {
        {"no relay folder", [] {}, false},
        {"a good relay", [&] { QDir().mkpath(relayDir.path()); executable(relayDir.filePath("relay_candidate")); }, true},
        {"a link pointing outside", [&] { QFile::link(outsideRelay, relayDir.filePath("relay_candidate")); }, false},
        {"a folder", [&] { QDir().mkpath(relayDir.filePath("relay_candidate")); }, false},
        {"no execute bits", [&] { executable(relayDir.filePath("relay_candidate"), false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The candidate left by the case before may be a folder, a file or a link, so both
        // removals are tried. QFile::remove deletes a link and not its target, so outsideRelay is
        // still there for the end of the test.
        QDir(relayDir.filePath("relay_candidate")).removeRecursively();
        QFile::remove(relayDir.filePath("relay_candidate"));
        c.prepare();
        const QString path = relayDir.filePath(QStringLiteral("relay_candidate"));
        EXPECT_EQ(UnityRelay::passesCheck(path, home.path()), c.accepted);
        // The search takes names, not paths, and must agree with the check: the full path for a
        // good relay, nothing otherwise.
        EXPECT_EQ(UnityRelay::find(home.path(), {QStringLiteral("relay_candidate")}), c.accepted ? std::optional(path) : std::nullopt);

        DefaultPluginUpstreamFactory f = factory();
        // factory() injects kRelay, which would be used as it is. It has to be cleared before the
        // factory looks in the home folder.
        f.unityRelay.reset();
        f.homeFolder = home.path();
        // The first name does not exist, so the search has to go on to the second one.
        f.unityRelayCandidates = QStringList{QStringLiteral("missing"), QStringLiteral("relay_candidate")};
        const auto made = f.make(descriptor(PluginID::unity, PluginUpstreamKind::stdioMCP()), credential(Kind::loopback));
        if (c.accepted) {
            ASSERT_TRUE(made);
            EXPECT_EQ(std::dynamic_pointer_cast<StdioMCPPlugin>(*made)->executable, path);
        } else {
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error(), PluginGatewayError::unavailable(kUnityRelayMissingText));
        }
    }

    // A name without "relay_", and a link inside the folder to a good relay beside it.
    executable(relayDir.filePath(QStringLiteral("helper")));
    // The file is executable and in the right folder, so only its name can be the reason for the
    // refusal.
    EXPECT_FALSE(UnityRelay::passesCheck(relayDir.filePath(QStringLiteral("helper")), home.path()));
    executable(relayDir.filePath(QStringLiteral("relay_real")));
    QFile::link(relayDir.filePath(QStringLiteral("relay_real")), relayDir.filePath(QStringLiteral("relay_alias")));
    // Links are judged by where they lead: this one stays inside the folder, unlike the one in the
    // table above.
    EXPECT_TRUE(UnityRelay::passesCheck(relayDir.filePath(QStringLiteral("relay_alias")), home.path()));
    // A folder that only shares the relay folder's name as a prefix is outside it.
    QDir().mkpath(home.filePath(QStringLiteral(".unity/relay_other")));
    // The text of this path starts with that of the relay folder, and the file name starts with
    // relay_. A plain comparison of the beginnings would let it in.
    executable(home.filePath(QStringLiteral(".unity/relay_other/relay_x")));
    EXPECT_FALSE(UnityRelay::passesCheck(home.filePath(QStringLiteral(".unity/relay_other/relay_x")), home.path()));
    // The same file reached through the relay folder and "..", so the path has to be resolved
    // before it is compared.
    EXPECT_FALSE(UnityRelay::passesCheck(relayDir.filePath(QStringLiteral("../relay_other/relay_x")), home.path()));

    // An injected relay outside the folder is used as it is.
    DefaultPluginUpstreamFactory f = factory();
    f.homeFolder = home.path();
    // The same file was refused above as the target of a link; the check applies to relays the
    // factory finds, not to an injected one.
    f.unityRelay = outsideRelay;
    const auto made = f.make(descriptor(PluginID::unity, PluginUpstreamKind::stdioMCP()), credential(Kind::loopback));
    ASSERT_TRUE(made);
    EXPECT_EQ(std::dynamic_pointer_cast<StdioMCPPlugin>(*made)->executable, outsideRelay);

    // Without candidates of its own the factory looks for the settings' relays of this processor.
    DefaultPluginUpstreamFactory bySettings = factory();
    bySettings.unityRelay.reset();
    bySettings.homeFolder = home.path();
    // The key is filled in with the processor this test was built for, so it holds on any machine.
    // The missing relay is passed over, relay_real from above is found, and the list under "other"
    // plays no part.
    bySettings.endpoints = PluginEndpointSettings::fromJson(
        QStringLiteral(R"({"unity": {"relays": {"%1": ["relay_missing", "relay_real"], "other": ["helper"]}}})")
            .arg(QSysInfo::buildCpuArchitecture())
            .toUtf8());
    const auto found = bySettings.make(descriptor(PluginID::unity, PluginUpstreamKind::stdioMCP()), credential(Kind::loopback));
    ASSERT_TRUE(found);
    EXPECT_EQ(std::dynamic_pointer_cast<StdioMCPPlugin>(*found)->executable, relayDir.filePath(QStringLiteral("relay_real")));

    // The shipped settings name Linux relays, and refuse names that would leave the folder.
    EXPECT_EQ(PluginEndpointSettings::shared().relayCandidates(PluginID::unity, QStringLiteral("x86_64")), QStringList{QStringLiteral("relay_linux_x64")});
    EXPECT_EQ(PluginEndpointSettings::shared().relayCandidates(PluginID::unity, QStringLiteral("arm64")), QStringList{QStringLiteral("relay_linux_arm64")});
    // Of the four names only the last is left: two contain a slash and one is empty.
    EXPECT_EQ(PluginEndpointSettings::fromJson(R"({"unity": {"relays": {"x86_64": ["../../bin/sh", "/bin/sh", "", "relay_ok"]}}})")
                  .relayCandidates(PluginID::unity, QStringLiteral("x86_64")),
              QStringList{QStringLiteral("relay_ok")});
}

namespace {

// One object serves as the grant of both plugins, so a single change is seen by both token
// sources.
class StoredGrant : public GmailGrantReading, public QuickBooksGrantReading {
public:
    std::optional<PluginGrantStatus> grantStatus() const override { return status; }
    std::optional<QString> accessToken() const override { return token; }
    std::optional<QString> companyID() const override { return company; }
    bool usesSandbox() const override { return sandbox; }
    // The test changes these fields while the plugins are alive. The plugins must therefore read
    // the grant on each request and not copy it when they are built.
    std::optional<PluginGrantStatus> status;
    std::optional<QString> token;
    std::optional<QString> company;
    bool sandbox = false;
};

// "token: …" or "refused: …", for comparing.
QString tokenOf(PluginAccessTokenProviding& source)
{
    // Stays empty if the source does not answer before accessToken returns, which matches neither
    // expected form and so fails the comparison.
    QString out;
    source.accessToken([&](Expected<QString, PluginGatewayError> result) {
        out = result ? QStringLiteral("token: ") + *result : QStringLiteral("refused: ") + result.error().description();
    });
    return out;
}

} // namespace

TEST(PluginUpstreamFactory, GmailAndQuickBooksTakeTheirTokensFromTheStoredGrant)
{
    const QString gmailGone = QStringLiteral("refused: Gmail needs to be connected again on the Plugins screen.");
    const QString booksGone = QStringLiteral("refused: QuickBooks needs to be connected again on the Plugins screen.");

    auto grant = std::make_shared<StoredGrant>();
    PluginConnectionStore::Options options;
    QTemporaryDir data;
    options.directory = QUrl::fromLocalFile(data.path());
    options.gmailTokens = grant;
    options.quickbooksTokens = grant;
    PluginConnectionStore store(options);
    // The token sources come from the store's options here, not from factory(), so this is the
    // wiring the application uses.
    DefaultPluginUpstreamFactory f = DefaultPluginUpstreamFactory::forApplication(store, {});
    // The results of both make() calls are dereferenced unchecked, so both must succeed; the
    // ASSERT below catches only a wrong type.
    const auto gmail = std::dynamic_pointer_cast<GmailRESTPlugin>(*f.make(descriptor(PluginID::gmail, PluginUpstreamKind::localREST()), credential(Kind::oauthGoogle)));
    const auto books = std::dynamic_pointer_cast<QuickBooksRESTPlugin>(*f.make(descriptor(PluginID::quickbooks, PluginUpstreamKind::localREST()), credential(Kind::oauthIntuit)));
    ASSERT_TRUE(gmail && books);

    EXPECT_EQ(tokenOf(*gmail->tokens), gmailGone) << "no grant";
    // A status that needs no new sign-in, together with a token, is enough for both plugins to
    // hand the token out.
    grant->status = PluginGrantStatus{{QStringLiteral("me@example.com"), std::nullopt}, false};
    grant->token = QStringLiteral("ya29.access");
    EXPECT_EQ(tokenOf(*gmail->tokens), QStringLiteral("token: ya29.access"));
    EXPECT_EQ(tokenOf(*books->tokens), QStringLiteral("token: ya29.access"));
    // QuickBooks also needs the grant's company; its environment comes with it.
    std::optional<QString> company;
    const auto companyOf = [&] {
        books->tokens->companyID([&](Expected<QString, PluginGatewayError> id) {
            company = id ? QStringLiteral("company: ") + *id : QStringLiteral("refused: ") + id.error().description();
        });
        return company.value_or(QString());
    };
    // The token was given out just above, yet the company is refused because the grant has none so
    // far.
    EXPECT_EQ(companyOf(), booksGone);
    grant->company = QStringLiteral("123145");
    grant->sandbox = true;
    EXPECT_EQ(companyOf(), QStringLiteral("company: 123145"));
    EXPECT_TRUE(books->tokens->usesSandbox());
    // The token and company are still in place, but the flag outweighs them and both requests are
    // refused.
    grant->status->needsReauthorization = true;
    EXPECT_EQ(tokenOf(*books->tokens), booksGone);
    EXPECT_EQ(companyOf(), booksGone);
    grant->status->needsReauthorization = false;
    // The optional now holds a value, an empty string. It must count as no token, or requests
    // would go out with a blank one.
    grant->token = QString();
    EXPECT_EQ(tokenOf(*books->tokens), booksGone);

    // A factory given no token source answers every token request with the reconnect text.
    const auto bare = std::dynamic_pointer_cast<GmailRESTPlugin>(*factory().make(descriptor(PluginID::gmail, PluginUpstreamKind::localREST()), credential(Kind::oauthGoogle)));
    // Even without a source, tokens must point to an object that answers; a null pointer would
    // crash here.
    EXPECT_EQ(tokenOf(*bare->tokens), gmailGone);
}
