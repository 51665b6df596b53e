#pragma once

// The key checks of the vendors whose hosted MCP server takes a pasted key: the connector
// proves the key with a short MCP conversation (the handshake, then a tool listing or, for
// vidIQ, three tool calls) and answers the account the Plugins screen shows. The key is
// only ever the bearer of those requests.
//
// Each vendor's hosted endpoint is its endpoint setting with the vendor's fixed path; a
// missing or unusable setting gives the vendor's fallback file URL, or an empty URL for a
// vendor without one. Neither is an https URL, so the vendor then has no upstream and its
// checks fail before any request.

#include "plugins/MCPStreamableHTTPClient.h"
#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginID.h"

#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace qv {

class PluginEndpointSettings;

// The hosted endpoint of a vendor from the given settings; an empty URL for a plugin that
// has no hosted MCP server.
QUrl hostedMCPEndpoint(PluginID id, const PluginEndpointSettings& settings);
// The application's hosted endpoints and allowed-host sets, computed once. A set holds the
// endpoint's host, or nothing when the endpoint is no https URL.
QUrl hostedMCPEndpoint(PluginID id);
QSet<QString> hostedMCPAllowedHosts(PluginID id);

QUrl cloudflareHostedEndpoint();
QUrl falHostedEndpoint();
QUrl gitHubHostedEndpoint();
QUrl vidIQHostedEndpoint();
QUrl stripeHostedEndpoint();
QUrl higgsfieldHostedEndpoint();
QUrl linearHostedEndpoint();
QUrl notionHostedEndpoint();
QUrl sentryHostedEndpoint();
QUrl supabaseHostedEndpoint();
QUrl vercelHostedEndpoint();
QSet<QString> cloudflareAllowedHosts();
QSet<QString> notionAllowedHosts();
QSet<QString> sentryAllowedHosts();
QSet<QString> vercelAllowedHosts();
QSet<QString> stripeAllowedHosts();
QUrl resendHostedEndpoint();
QUrl revenueCatHostedEndpoint();
// Meta's hosted ads server at "/ads"; empty when the setting is unusable, since there is no
// fallback: the plugin then has no upstream.
QUrl metaAdsHostedEndpoint();
QSet<QString> resendAllowedHosts();
QSet<QString> revenueCatAllowedHosts();
QSet<QString> metaAdsAllowedHosts();

// Where a vendor's key check goes and how its requests travel.
struct HostedKeyCheckClient {
    QUrl endpoint;
    MCPKeyCheckTransport transport;
};
using CloudflareClient = HostedKeyCheckClient;
using FalClient = HostedKeyCheckClient;
using GitHubClient = HostedKeyCheckClient;
using VidIQClient = HostedKeyCheckClient;
using StripeClient = HostedKeyCheckClient;
using ResendClient = HostedKeyCheckClient;
using RevenueCatClient = HostedKeyCheckClient;

// The application's client of a vendor: its hosted endpoint, and the pinned HTTP client
// held to the vendor's allowed hosts, answering on the main thread.
HostedKeyCheckClient defaultHostedKeyCheckClient(PluginID id);

// A vendor's name and key hint as the builder reads them in a failure.
struct HostedKeyCheckVendor {
    QString name;
    std::optional<QString> keyHint;
};
HostedKeyCheckVendor hostedKeyCheckVendor(PluginID id, const PluginEndpointSettings& settings);

// The detail of a listing check: "Connected through Quorvantel", "1 tool available" or
// "<n> tools available".
QString hostedToolCountText(qsizetype toolCount);
PluginAccount cloudflareAccount(qsizetype toolCount);
PluginAccount falAccount(qsizetype toolCount, const PluginEndpointSettings& settings);
PluginAccount gitHubAccount(qsizetype toolCount);
PluginAccount resendAccount(qsizetype toolCount);
PluginAccount revenueCatAccount(qsizetype toolCount);

struct VidIQChannel {
    QString title;
    std::optional<qint64> subscriberCount;
};
PluginAccount vidIQAccount(const std::optional<QString>& signedInName, const QStringList& channelIDs,
                           const QList<VidIQChannel>& channels, std::optional<qint64> credits, const QLocale& locale = QLocale());
// A count as the Plugins screen writes it: 999, 12.3K, 2.5M; a value that would round to
// 1000 of a unit is written in the next one (999,950 is 1M).
QString vidIQCompactCount(qint64 count);

// The check of a vendor whose server proves the key by listing its tools.
class ToolListingKeyCheck : public PluginConnector {
public:
    using AccountOf = std::function<PluginAccount(qsizetype toolCount, const QString& key)>;
    ToolListingKeyCheck(HostedKeyCheckVendor vendor, HostedKeyCheckClient client, AccountOf account);
    void check(const QString& key, PluginConnectReply reply) override;

    const HostedKeyCheckClient client;

private:
    const HostedKeyCheckVendor m_vendor;
    const AccountOf m_account;
};

class CloudflareConnector final : public ToolListingKeyCheck {
public:
    explicit CloudflareConnector(CloudflareClient client = defaultHostedKeyCheckClient(PluginID::cloudflare));
};
class FalConnector final : public ToolListingKeyCheck {
public:
    explicit FalConnector(FalClient client = defaultHostedKeyCheckClient(PluginID::fal));
};
class GitHubConnector final : public ToolListingKeyCheck {
public:
    explicit GitHubConnector(GitHubClient client = defaultHostedKeyCheckClient(PluginID::github));
};
class StripeConnector final : public ToolListingKeyCheck {
public:
    explicit StripeConnector(StripeClient client = defaultHostedKeyCheckClient(PluginID::stripe));
};

class ResendConnector final : public ToolListingKeyCheck {
public:
    explicit ResendConnector(ResendClient client = defaultHostedKeyCheckClient(PluginID::resend));
};
// RevenueCat trims the key and refuses a public SDK key, or anything but a secret key, before
// any request: those keys cannot work and need not travel.
class RevenueCatConnector final : public ToolListingKeyCheck {
public:
    explicit RevenueCatConnector(RevenueCatClient client = defaultHostedKeyCheckClient(PluginID::revenuecat));
    void check(const QString& key, PluginConnectReply reply) override;
};

// vidIQ proves the key by reading the account's channels and credits.
class VidIQConnector final : public PluginConnector {
public:
    explicit VidIQConnector(VidIQClient client = defaultHostedKeyCheckClient(PluginID::vidiq));
    void check(const QString& key, PluginConnectReply reply) override;

    const VidIQClient client;
};

// The connectors the connection store checks pasted keys with, by plugin id.
QHash<QString, std::shared_ptr<PluginConnector>> hostedKeyCheckConnectors();

} // namespace qv
