/*
 * Checks a pasted vendor key by holding a short MCP conversation with the vendor's hosted server
 * and turns the outcome into the account label and detail to show. Endpoints and allowed hosts are
 * worked out once from the endpoint settings and then served from a shared table. A check refuses
 * a vendor without a usable HTTPS endpoint, initializes the conversation, asks for tools or
 * account data and replies with an account or the first error that matters. Most vendors share the
 * tool listing check; vidIQ has its own chain of calls, and RevenueCat looks at the key's form
 * first.
 */
#include "plugins/vendors/HostedKeyChecks.h"

#include "plugins/PinnedHttpClient.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/vendors/StripeKeys.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QThread>

#include <array>
#include <cmath>
#include <mutex>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

// The path replaces whatever path the setting has. The fallback is used when there is no setting,
// and a vendor without one then gets an empty address.
struct HostedPath {
    PluginID id;
    QLatin1String path;
    std::optional<QLatin1String> fallback;
};

// Rows are found by comparing ids, so their order does not matter. An id without a row has an
// empty endpoint and no allowed hosts, so a new hosted vendor needs its row here.
constexpr std::array kHostedPaths = {
    HostedPath{PluginID::cloudflare, "/mcp"_L1, "/invalid-cloudflare-mcp"_L1},
    HostedPath{PluginID::fal, "/mcp"_L1, "/invalid-fal-mcp"_L1},
    HostedPath{PluginID::github, "/mcp/"_L1, "/invalid-github-mcp"_L1},
    HostedPath{PluginID::vidiq, "/mcp"_L1, std::nullopt},
    HostedPath{PluginID::higgsfield, "/mcp"_L1, std::nullopt},
    HostedPath{PluginID::linear, "/mcp"_L1, "/invalid-linear-mcp"_L1},
    HostedPath{PluginID::notion, "/mcp"_L1, std::nullopt},
    HostedPath{PluginID::sentry, "/mcp"_L1, "/invalid-sentry-mcp"_L1},
    HostedPath{PluginID::supabase, "/mcp"_L1, "/invalid-supabase-mcp"_L1},
    // These two are reached at the server's root address.
    HostedPath{PluginID::vercel, ""_L1, "/invalid-vercel-mcp"_L1},
    HostedPath{PluginID::stripe, ""_L1, "/invalid-stripe-mcp"_L1},
    HostedPath{PluginID::resend, "/mcp"_L1, "/invalid-resend-mcp"_L1},
    HostedPath{PluginID::revenuecat, "/mcp"_L1, "/invalid-revenuecat-mcp"_L1},
    HostedPath{PluginID::metaads, "/ads"_L1, std::nullopt},
};

bool isHTTPSEndpoint(const QUrl& url) { return url.scheme() == "https"_L1 && !url.host().isEmpty(); }

// Both arrays are indexed by the numeric value of the PluginID, so each value has to stay below
// `kPluginIDCount`.
struct HostedTable {
    std::array<QUrl, kPluginIDCount> endpoints;
    std::array<QSet<QString>, kPluginIDCount> hosts;
};

// Filled once, on first use, even when several threads arrive together, and only read afterwards,
// which is why a plain reference can be handed out. Settings that change later are not picked up.
const HostedTable& hostedTable()
{
    static std::once_flag once;
    static HostedTable table;
    std::call_once(once, [] {
        const PluginEndpointSettings& settings = PluginEndpointSettings::shared();
        for (const HostedPath& hosted : kHostedPaths) {
            const QUrl endpoint = hostedMCPEndpoint(hosted.id, settings);
            table.endpoints[size_t(hosted.id)] = endpoint;
            // Only an HTTPS endpoint contributes its host. For an unconfigured vendor the set
            // stays empty, so no host is allowed for it.
            if (isHTTPSEndpoint(endpoint))
                table.hosts[size_t(hosted.id)] = {endpoint.host()};
        }
    });
    return table;
}

// Replies of the application's key checks arrive on the main thread.
QObject* keyCheckContext()
{
    // One object serves all checks and is never deleted, so a late reply still finds its context.
    static QObject* context = [] {
        auto* object = new QObject;
        // The first caller may be on a worker thread. `moveToThread` has to be called from the
        // thread the object lives in, which holds here because this thread has just made it.
        // Without an application object it stays where it was made.
        if (QCoreApplication::instance() && object->thread() != QCoreApplication::instance()->thread())
            object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return context;
}

// Made on the first call and shared by all checks. The deleter does nothing, so the end of the
// static pointer does not destroy the client.
std::shared_ptr<PinnedHttpClient> sharedPinnedClient()
{
    // Lives as long as the application: checks may still be answered while it quits.
    static const std::shared_ptr<PinnedHttpClient> client(new PinnedHttpClient, [](PinnedHttpClient*) {});
    return client;
}

// A transport may hand back something that is not an HTTP answer at all.
MCPKeyCheckTransport answeringHTTP(const QString& vendorName, MCPKeyCheckTransport transport)
{
    // Wraps the transport and leaves the request untouched; only the reply is inspected. Transport
    // errors pass through as they came.
    return [vendorName, transport = std::move(transport)](PinnedHttpRequest request, MCPKeyCheckTransportReply reply) {
        transport(std::move(request), [vendorName, reply = std::move(reply)](Expected<PinnedHttpResponse, MCPKeyCheckTransportError> result) {
            // Status codes run from 100 to 599. A 404 is a real answer and goes on to the MCP
            // client, while a status of 0 becomes an unreachable error that names the vendor.
            if (result && (result->status < 100 || result->status > 599)) {
                reply(unexpected(MCPKeyCheckTransportError(PluginConnectionError::unreachable(vendorName + u" gave a non-HTTP response."_s))));
                return;
            }
            reply(std::move(result));
        });
    };
}

// The client of one check, or the refusal of a vendor without a usable endpoint.
Expected<std::shared_ptr<MCPStreamableHTTPClient>, PluginConnectionError> checkClient(const HostedKeyCheckVendor& vendor,
                                                                                    const HostedKeyCheckClient& client,
                                                                                    const QString& key)
{
    // Decided before a client exists, so the key is not sent anywhere when the endpoint is
    // unusable or no transport was given.
    if (!isHTTPSEndpoint(client.endpoint) || !client.transport)
        return unexpected(PluginConnectionError::unreachable(vendor.name + u" isn't configured in this build."_s));
    return std::make_shared<MCPStreamableHTTPClient>(client.endpoint, key, vendor.name, vendor.keyHint,
                                                     answeringHTTP(vendor.name, client.transport));
}

// Reads a whole number out of JSON, where Qt reports numbers as doubles. 1200 gives 1200, while
// 12.5 and the text "1200" give none.
std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The limit is 2^53, up to which a double holds every whole number exactly. The finite test
    // comes first, so the cast below never meets an infinity or a NaN.
    if (!std::isfinite(number) || number != std::floor(number) || std::abs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

// Without a host there is no useful sentence, so the result is empty, and `hostedKeyCheckVendor`
// turns an empty text into no hint at all.
QString hint(const std::optional<QString>& host, const QString& rest)
{
    return host ? u"Check it at "_s + *host + rest : QString();
}

} // namespace

// Works from the given settings and not from the shared table. The table itself is filled through
// this overload, so calling the one-argument version from here would wait on its own setup.
QUrl hostedMCPEndpoint(PluginID id, const PluginEndpointSettings& settings)
{
    for (const HostedPath& hosted : kHostedPaths) {
        if (hosted.id != id)
            continue;
        // The setting supplies the scheme, host and port. Path, query and fragment are replaced,
        // so a setting that ends in another path still leads to the vendor's MCP path, and nothing
        // extra is carried into the request.
        if (const std::optional<QUrl> setting = settings.endpoint(id)) {
            QUrl endpoint = *setting;
            endpoint.setPath(QString(hosted.path));
            endpoint.setQuery(QString());
            endpoint.setFragment(QString());
            return endpoint;
        }
        // Neither result passes `isHTTPSEndpoint`, so a check for this vendor ends with the "isn't
        // configured" refusal and sends no request.
        return hosted.fallback ? QUrl::fromLocalFile(QString(*hosted.fallback)) : QUrl();
    }
    return QUrl();
}

// These two read the shared table, so an endpoint and its allowed hosts always stem from the same
// reading of the settings.
QUrl hostedMCPEndpoint(PluginID id) { return hostedTable().endpoints[size_t(id)]; }
QSet<QString> hostedMCPAllowedHosts(PluginID id) { return hostedTable().hosts[size_t(id)]; }

// Named shorthands for the table lookup. They copy the stored value and work nothing out
// themselves.
QUrl cloudflareHostedEndpoint() { return hostedMCPEndpoint(PluginID::cloudflare); }
QUrl falHostedEndpoint() { return hostedMCPEndpoint(PluginID::fal); }
QUrl gitHubHostedEndpoint() { return hostedMCPEndpoint(PluginID::github); }
QUrl vidIQHostedEndpoint() { return hostedMCPEndpoint(PluginID::vidiq); }
QUrl stripeHostedEndpoint() { return hostedMCPEndpoint(PluginID::stripe); }
QUrl higgsfieldHostedEndpoint() { return hostedMCPEndpoint(PluginID::higgsfield); }
QUrl linearHostedEndpoint() { return hostedMCPEndpoint(PluginID::linear); }
QUrl notionHostedEndpoint() { return hostedMCPEndpoint(PluginID::notion); }
QUrl sentryHostedEndpoint() { return hostedMCPEndpoint(PluginID::sentry); }
QUrl supabaseHostedEndpoint() { return hostedMCPEndpoint(PluginID::supabase); }
QUrl vercelHostedEndpoint() { return hostedMCPEndpoint(PluginID::vercel); }
QSet<QString> cloudflareAllowedHosts() { return hostedMCPAllowedHosts(PluginID::cloudflare); }
QSet<QString> notionAllowedHosts() { return hostedMCPAllowedHosts(PluginID::notion); }
QSet<QString> sentryAllowedHosts() { return hostedMCPAllowedHosts(PluginID::sentry); }
QSet<QString> vercelAllowedHosts() { return hostedMCPAllowedHosts(PluginID::vercel); }
QSet<QString> stripeAllowedHosts() { return hostedMCPAllowedHosts(PluginID::stripe); }
QUrl resendHostedEndpoint() { return hostedMCPEndpoint(PluginID::resend); }
QUrl revenueCatHostedEndpoint() { return hostedMCPEndpoint(PluginID::revenuecat); }
QUrl metaAdsHostedEndpoint() { return hostedMCPEndpoint(PluginID::metaads); }
QSet<QString> resendAllowedHosts() { return hostedMCPAllowedHosts(PluginID::resend); }
QSet<QString> revenueCatAllowedHosts() { return hostedMCPAllowedHosts(PluginID::revenuecat); }
QSet<QString> metaAdsAllowedHosts() { return hostedMCPAllowedHosts(PluginID::metaads); }

// Ties together the vendor's endpoint and a transport limited to that endpoint's host. The policy
// is copied into the transport, which therefore keeps working after this function has returned.
HostedKeyCheckClient defaultHostedKeyCheckClient(PluginID id)
{
    PluginPinnedHTTP::Policy policy;
    const QSet<QString> hosts = hostedMCPAllowedHosts(id);
    policy.allowedHosts = QStringList(hosts.begin(), hosts.end());
    // The network thread starts with the first check, not with the store.
    MCPKeyCheckTransport transport = [policy](PinnedHttpRequest request, MCPKeyCheckTransportReply reply) {
        // The shared client and the reply context are fetched inside the lambda, so building a
        // connector creates neither of them; the first request does.
        pinnedKeyCheckTransport(sharedPinnedClient(), policy, keyCheckContext())(std::move(request), std::move(reply));
    };
    return {hostedMCPEndpoint(id), std::move(transport)};
}

// Gives the name used in error messages and, where one can be built, a hint on where to find the
// key. Hosts and prefixes come from the settings, so a missing host drops the hint but never the
// name.
HostedKeyCheckVendor hostedKeyCheckVendor(PluginID id, const PluginEndpointSettings& settings)
{
    const auto text = [&](const char* name) { return settings.keyCheckText(id, QString::fromLatin1(name)); };
    const auto optionalHint = [](const QString& hintText) { return hintText.isEmpty() ? std::nullopt : std::optional<QString>(hintText); };
    switch (id) {
    case PluginID::cloudflare:
        return {u"Cloudflare"_s, optionalHint(hint(text("dashboardHost"),
                                                 u"/profile/api-tokens. Account tokens need Account Settings: Read; IP-filtered tokens are not supported."_s))};
    case PluginID::fal:
        return {u"fal"_s, optionalHint(hint(settings.webDomain(id), u"/dashboard/keys (API scope)."_s))};
    case PluginID::github: {
        const auto classic = text("classicTokenPrefix");
        const auto fineGrained = text("fineGrainedTokenPrefix");
        // The sentence quotes both token prefixes. With either one missing it would have a gap, so
        // the hint is left out altogether.
        if (!classic || !fineGrained)
            return {u"GitHub"_s, std::nullopt};
        return {u"GitHub"_s, optionalHint(hint(text("webHost"), u"/settings/personal-access-tokens (classic "_s + *classic
                                                                     + u" or fine-grained "_s + *fineGrained + u")."_s))};
    }
    case PluginID::vidiq:
        return {u"vidIQ"_s, optionalHint(hint(text("appHost"), u" \u2192 Settings \u2192 MCP."_s))};
    case PluginID::stripe:
        return {u"Stripe"_s, optionalHint(hint(text("dashboardHost"), u"/apikeys (restricted key, not a secret key)."_s))};
    case PluginID::resend:
        return {u"Resend"_s, optionalHint(hint(text("webHost"), u"/api-keys (prefer Sending access, scoped to one verified domain)."_s))};
    case PluginID::revenuecat:
        return {u"RevenueCat"_s, optionalHint(hint(text("dashboardHost"),
                                                 u" \u2192 Project settings \u2192 API keys (v2 secret key, not a public SDK key)."_s))};
    // Vendors without wording of their own are named by their raw id and get no hint.
    default:
        return {pluginIDRawValue(id), std::nullopt};
    }
}

// No tools is not treated as a failure: the text then only says that the connection works. One
// tool has its own case for the singular.
QString hostedToolCountText(qsizetype toolCount)
{
    if (toolCount == 0)
        return u"Connected through Quorvantel"_s;
    if (toolCount == 1)
        return u"1 tool available"_s;
    return QString::number(toolCount) + u" tools available"_s;
}

PluginAccount cloudflareAccount(qsizetype toolCount) { return {u"Cloudflare"_s, hostedToolCountText(toolCount)}; }

// The label is the configured web domain, or plain "fal" when the settings have none.
PluginAccount falAccount(qsizetype toolCount, const PluginEndpointSettings& settings)
{
    return {settings.webDomain(PluginID::fal).value_or(u"fal"_s), hostedToolCountText(toolCount)};
}

PluginAccount gitHubAccount(qsizetype toolCount) { return {u"GitHub"_s, hostedToolCountText(toolCount)}; }
PluginAccount resendAccount(qsizetype toolCount) { return {u"Resend"_s, hostedToolCountText(toolCount)}; }
PluginAccount revenueCatAccount(qsizetype toolCount) { return {u"RevenueCat"_s, hostedToolCountText(toolCount)}; }

// Shortens a count to one decimal and a unit: 999 stays "999", 1,234 becomes "1.2K" and 2,000
// becomes "2K". Negative numbers fall under the first test and are printed in full.
QString vidIQCompactCount(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    static constexpr std::array kUnits = {"K"_L1, "M"_L1, "B"_L1};
    double scale = 1000.0;
    // Tries thousands, then millions, then billions. 1,500,000 reads 1500.0 in thousands, which is
    // too long, so the loop moves on and gets "1.5M". With no unit after billions, larger counts
    // stay there: 2,500,000,000,000 becomes "2500B".
    for (size_t unit = 0; unit < kUnits.size(); ++unit, scale *= 1000.0) {
        QString text = QString::asprintf("%.1f", double(count) / scale);
        // 999,950 reads 1000.0 thousand: that is one million.
        if (text.toDouble() >= 1000.0 && unit + 1 < kUnits.size())
            continue;
        // Drops an empty decimal, after the rounding, so 1,999,999 rounds to "2.0" and is shown as
        // "2M".
        if (text.endsWith(".0"_L1))
            text.chop(2);
        return text + kUnits[unit];
    }
    return QString::number(count);
}

// Builds the card's two lines from whatever the check found. The inputs are independent, and any
// of them may be missing without making the account invalid.
PluginAccount vidIQAccount(const std::optional<QString>& signedInName, const QStringList& channelIDs,
                           const QList<VidIQChannel>& channels, std::optional<qint64> credits, const QLocale& locale)
{
    QString label;
    // The label takes the most telling source available: channel titles, then the signed-in name,
    // then the number of channel ids, then a fixed text. Three channels with "Alpha" first give
    // "Alpha +2".
    if (!channels.isEmpty()) {
        label = channels.first().title;
        if (channels.size() > 1)
            label += u" +"_s + QString::number(channels.size() - 1);
    } else if (signedInName && !signedInName->isEmpty()) {
        label = *signedInName;
    } else if (channelIDs.size() == 1) {
        label = u"1 channel"_s;
    } else if (!channelIDs.isEmpty()) {
        label = QString::number(channelIDs.size()) + u" channels"_s;
    } else {
        label = u"vidIQ account"_s;
    }
    // Subscribers belong to the first channel, the one named in the label, and are not a sum over
    // all channels. With 12,300 subscribers and 4,500 credits the line reads "12.3K subscribers ·
    // 4,500 credits" in US English.
    QStringList parts;
    if (!channels.isEmpty() && channels.first().subscriberCount)
        parts.append(vidIQCompactCount(*channels.first().subscriberCount) + u" subscribers"_s);
    if (credits) {
        QString grouped = locale.toString(*credits);
        if (grouped.isEmpty())
            grouped = QString::number(*credits);
        parts.append(grouped + u" credits"_s);
    }
    // With neither subscribers nor credits the detail is absent rather than an empty line.
    if (parts.isEmpty())
        return {label, std::nullopt};
    return {label, parts.join(u" \u00B7 "_s)};
}

ToolListingKeyCheck::ToolListingKeyCheck(HostedKeyCheckVendor vendor, HostedKeyCheckClient client, AccountOf account)
    : client(std::move(client))
    , m_vendor(std::move(vendor))
    , m_account(std::move(account))
{
}

// Initializes the MCP conversation, lists the tools and lets `m_account` turn their number into an
// account. Each branch replies once, either with an error or with the account.
void ToolListingKeyCheck::check(const QString& key, PluginConnectReply reply)
{
    auto mcp = checkClient(m_vendor, client, key);
    if (!mcp)
        return reply(unexpected(mcp.error()));
    // The MCP client lives as long as the conversation: each step holds it.
    std::shared_ptr<MCPStreamableHTTPClient> conversation = *mcp;
    // The callbacks hold the conversation, the key and a copy of the account function, but not
    // `this`. The check can therefore finish even if the connector is gone by then. Initialization
    // has to succeed before tools are listed, as MCP requires.
    conversation->initialize([conversation, key, account = m_account, reply](std::optional<PluginConnectionError> failure) {
        if (failure)
            return reply(unexpected(*failure));
        conversation->listTools([conversation, key, account, reply](Expected<QStringList, PluginConnectionError> names) {
            if (!names)
                return reply(unexpected(names.error()));
            // Only the number of tools is used, not their names. The key is passed along because
            // Stripe's account text depends on it.
            reply(account(names->size(), key));
        });
    });
}

// The vendor's name and hint are read from the settings when the connector is made. The account
// function ignores the key, since only the tool count matters here.
CloudflareConnector::CloudflareConnector(CloudflareClient client)
    : ToolListingKeyCheck(hostedKeyCheckVendor(PluginID::cloudflare, PluginEndpointSettings::shared()), std::move(client),
                          [](qsizetype count, const QString&) { return cloudflareAccount(count); })
{
}

FalConnector::FalConnector(FalClient client)
    : ToolListingKeyCheck(hostedKeyCheckVendor(PluginID::fal, PluginEndpointSettings::shared()), std::move(client),
                          [](qsizetype count, const QString&) { return falAccount(count, PluginEndpointSettings::shared()); })
{
}

GitHubConnector::GitHubConnector(GitHubClient client)
    : ToolListingKeyCheck(hostedKeyCheckVendor(PluginID::github, PluginEndpointSettings::shared()), std::move(client),
                          [](qsizetype count, const QString&) { return gitHubAccount(count); })
{
}

StripeConnector::StripeConnector(StripeClient client)
    : ToolListingKeyCheck(hostedKeyCheckVendor(PluginID::stripe, PluginEndpointSettings::shared()), std::move(client),
                          [](qsizetype count, const QString& key) {
                              // Read on the first Stripe answer and kept for the rest of the run,
                              // so later checks do not go back to the settings.
                              static const StripeKeyPrefixes prefixes = StripeKeyPrefixes::fromSettings(PluginEndpointSettings::shared());
                              return stripeAccount(count, stripeKeyMode(key, prefixes));
                          })
{
}

ResendConnector::ResendConnector(ResendClient client)
    : ToolListingKeyCheck(hostedKeyCheckVendor(PluginID::resend, PluginEndpointSettings::shared()), std::move(client),
                          [](qsizetype count, const QString&) { return resendAccount(count); })
{
}

RevenueCatConnector::RevenueCatConnector(RevenueCatClient client)
    : ToolListingKeyCheck(hostedKeyCheckVendor(PluginID::revenuecat, PluginEndpointSettings::shared()), std::move(client),
                          [](qsizetype count, const QString&) { return revenueCatAccount(count); })
{
}

// Looks at the key's form before any request, so a wrong kind of key gets a precise message and
// never leaves the machine.
void RevenueCatConnector::check(const QString& key, PluginConnectReply reply)
{
    static const QString secretPrefix
        = PluginEndpointSettings::shared().keyCheckText(PluginID::revenuecat, u"secretKeyPrefix"_s).value_or(QString());
    const QString trimmed = key.trimmed();
    // Tested before the prefix, so someone who pasted a public SDK key is told exactly that. The
    // general message below would otherwise answer for it.
    if (isRevenueCatPublicSDKKey(trimmed))
        return reply(unexpected(PluginConnectionError::rejected(u"That's a public SDK key. Paste a v2 secret API key ("_s + secretPrefix
                                                                + u"\u2026)."_s)));
    if (!trimmed.startsWith(secretPrefix) || trimmed.size() <= 6)
        return reply(unexpected(PluginConnectionError::rejected(u"Paste a v2 secret API key ("_s + secretPrefix
                                                                + u"\u2026), not a public SDK key."_s)));
    // The trimmed key is passed on, so blanks picked up while copying do not reach the server.
    ToolListingKeyCheck::check(trimmed, std::move(reply));
}

VidIQConnector::VidIQConnector(VidIQClient client)
    : client(std::move(client))
{
}

// Asks in order for the user's channels, their details and the credit balance, each call starting
// in the callback of the one before. A failure in the first two ends the check with that error; a
// failed balance does not.
void VidIQConnector::check(const QString& key, PluginConnectReply reply)
{
    auto mcp = checkClient(hostedKeyCheckVendor(PluginID::vidiq, PluginEndpointSettings::shared()), client, key);
    if (!mcp)
        return reply(unexpected(mcp.error()));
    std::shared_ptr<MCPStreamableHTTPClient> conversation = *mcp;
    // Gathers what the steps find. It is shared because each callback runs after this function has
    // returned.
    struct Found {
        std::optional<QString> name;
        QStringList ids;
        QList<VidIQChannel> channels;
    };
    auto found = std::make_shared<Found>();
    // The last step of both routes, with or without channel details, and the only place that
    // replies with an account.
    const auto balance = [conversation, found, reply] {
        conversation->callTool(u"vidiq_balance"_s, QJsonObject(), [conversation, found, reply](Expected<QJsonObject, PluginConnectionError> result) {
            // Credits are a nicety: a failed balance leaves them unknown.
            const std::optional<qint64> credits = result ? integerValue(result->value("totalCredits"_L1)) : std::nullopt;
            reply(vidIQAccount(found->name, found->ids, found->channels, credits));
        });
    };
    conversation->initialize([conversation, found, balance, reply](std::optional<PluginConnectionError> failure) {
        if (failure)
            return reply(unexpected(*failure));
        conversation->callTool(u"vidiq_user_channels"_s, QJsonObject(), [conversation, found, balance, reply](Expected<QJsonObject, PluginConnectionError> user) {
            if (!user)
                return reply(unexpected(user.error()));
            const QJsonValue name = user->value("authenticatedAs"_L1);
            // A missing name or one that is not text stays unknown, and the label then comes from
            // another source.
            if (name.isString())
                found->name = name.toString();
            const QJsonValue channels = user->value("channels"_L1);
            if (channels.isArray()) {
                // Entries that are not objects or have no text id are skipped, so one malformed
                // entry does not fail the check.
                for (const QJsonValue& channel : channels.toArray()) {
                    const QJsonValue id = channel.toObject().value("channelId"_L1);
                    if (channel.isObject() && id.isString())
                        found->ids.append(id.toString());
                }
            }
            // Without ids there is nothing to look up, so the details call is skipped and the
            // label falls back to the signed-in name or the fixed text.
            if (found->ids.isEmpty())
                return balance();
            // The callback does not list the conversation among its captures; `balance` holds it
            // and keeps it alive for the final call.
            conversation->callTool(u"vidiq_get_channels_by_ids"_s, QJsonObject{{"channelIds", QJsonArray::fromStringList(found->ids)}},
                                   [found, balance, reply](Expected<QJsonObject, PluginConnectionError> details) {
                                       if (!details)
                                           return reply(unexpected(details.error()));
                                       // `toArray` gives an empty array for a missing or
                                       // unexpected value, so the loop simply finds nothing. The
                                       // label then rests on the name or the number of ids. A
                                       // channel without a usable subscriber count is kept, with
                                       // the count unknown.
                                       for (const QJsonValue& channel : details->value("channels"_L1).toArray()) {
                                           const QJsonObject object = channel.toObject();
                                           const QJsonValue title = object.value("title"_L1);
                                           if (channel.isObject() && title.isString())
                                               found->channels.append({title.toString(), integerValue(object.value("subscriberCount"_L1))});
                                       }
                                       balance();
                                   });
        });
    });
}

// Covers just the vendors that are connected by pasting a key; hosted vendors such as Linear or
// Notion have an endpoint above but no entry here. Each call makes new connectors.
QHash<QString, std::shared_ptr<PluginConnector>> hostedKeyCheckConnectors()
{
    return {
        {u"cloudflare"_s, std::make_shared<CloudflareConnector>()}, {u"fal"_s, std::make_shared<FalConnector>()},
        {u"github"_s, std::make_shared<GitHubConnector>()},         {u"vidiq"_s, std::make_shared<VidIQConnector>()},
        {u"stripe"_s, std::make_shared<StripeConnector>()},         {u"resend"_s, std::make_shared<ResendConnector>()},
        {u"revenuecat"_s, std::make_shared<RevenueCatConnector>()},
    };
}

// ---- Stripe keys --------------------------------------------------------------------------

StripeKeyPrefixes StripeKeyPrefixes::fromSettings(const PluginEndpointSettings& settings)
{
    // A missing setting becomes an empty prefix, which `stripeKeyMode` never matches. The values
    // below are listed in the order of the struct's fields, so reordering either side alone would
    // mix up test and live.
    const auto text = [&](const char* name) { return settings.keyCheckText(PluginID::stripe, QString::fromLatin1(name)).value_or(QString()); };
    return {text("restrictedTestPrefix"), text("secretTestPrefix"), text("restrictedLivePrefix"), text("secretLivePrefix")};
}

// Derives the part of a prefix that tells the kind of key, whatever its mode, by cutting at
// "test": "rk_test_" has it at position 3 and gives "rk_". Only the test prefixes are read. A
// prefix without "test" is kept whole, and empty or repeated results are dropped.
QStringList StripeKeyPrefixes::kindPrefixes() const
{
    QStringList kinds;
    for (const QString& prefix : {restrictedTest, secretTest}) {
        const qsizetype mode = prefix.indexOf("test"_L1);
        const QString kind = mode < 0 ? prefix : prefix.left(mode);
        if (!kind.isEmpty() && !kinds.contains(kind))
            kinds.append(kind);
    }
    return kinds;
}

// Tells the mode from the key's beginning alone, without asking Stripe. Restricted and secret keys
// of one mode count the same, and a key that matches no prefix is `unknown`, not an error.
StripeKeyMode stripeKeyMode(const QString& secret, const StripeKeyPrefixes& prefixes)
{
    const QString key = secret.trimmed();
    // Every text starts with the empty text, so an unset prefix has to be ruled out first.
    // Otherwise a missing test prefix would make all keys count as test keys.
    const auto startsWith = [&](const QString& prefix) { return !prefix.isEmpty() && key.startsWith(prefix); };
    if (startsWith(prefixes.restrictedTest) || startsWith(prefixes.secretTest))
        return StripeKeyMode::test;
    if (startsWith(prefixes.restrictedLive) || startsWith(prefixes.secretLive))
        return StripeKeyMode::live;
    return StripeKeyMode::unknown;
}

// Puts the mode in front of the tool count: a test key with three tools reads "test mode · 3 tools
// available". With no tools the mode stands alone, as it already shows that the key was
// recognized.
PluginAccount stripeAccount(qsizetype toolCount, StripeKeyMode mode)
{
    const QString tools = hostedToolCountText(toolCount);
    const QString separator = u" \u00B7 "_s;
    switch (mode) {
    case StripeKeyMode::test:
        return {u"Stripe"_s, toolCount == 0 ? u"test mode"_s : u"test mode"_s + separator + tools};
    case StripeKeyMode::live:
        return {u"Stripe"_s, toolCount == 0 ? u"live"_s : u"live"_s + separator + tools};
    // The mode is left out rather than guessed, and the detail is the plain tool text, as for the
    // other vendors.
    case StripeKeyMode::unknown:
        break;
    }
    return {u"Stripe"_s, tools};
}

} // namespace qv
