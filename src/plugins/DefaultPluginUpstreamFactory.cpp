#include "DefaultPluginUpstreamFactory.h"

#include "plugins/PluginConnectionStore.h"
#include "plugins/UnityRelay.h"

#include <QDir>
#include <QPointer>
#include <QSysInfo>

namespace qv {

namespace {

using Made = Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError>;
using Kind = PluginGatewayCredential::Kind;

PluginGatewayError unavailable(const QString& text)
{
    return PluginGatewayError::unavailable(text);
}

template <class T, class... Args>
Made build(Args&&... args)
{
    return std::shared_ptr<PluginToolProviding>(std::make_shared<T>(std::forward<Args>(args)...));
}

QString reconnectText(const QString& name)
{
    return name + QStringLiteral(" needs to be connected again on the Plugins screen.");
}

std::shared_ptr<PluginToolProviding> guarded(PluginID id, std::shared_ptr<PluginToolProviding> inner)
{
    switch (id) {
    case PluginID::stripe:
        return std::make_shared<StripeGuardedPlugin>(std::move(inner));
    case PluginID::revenuecat:
        return std::make_shared<RevenueCatGuardedPlugin>(std::move(inner));
    case PluginID::resend:
        return std::make_shared<ResendGuardedPlugin>(std::move(inner));
    case PluginID::metaads:
        return std::make_shared<MetaAdsGuardedPlugin>(std::move(inner));
    default:
        return inner;
    }
}

QString httpsBase(const QString& host)
{
    return QStringLiteral("https://") + host;
}

template <class T>
std::shared_ptr<T> orDefault(const std::shared_ptr<T>& given, const std::function<std::shared_ptr<T>()>& make)
{
    return given ? given : make();
}

} // namespace

DefaultPluginUpstreamFactory DefaultPluginUpstreamFactory::forApplication(
    PluginConnectionStore& store, std::function<std::shared_ptr<GoogleAdsAccessTokenProviding>()> googleadsTokens)
{
    DefaultPluginUpstreamFactory factory;
    factory.connectedServerIdentity = [identities = store.serverIdentities()](PluginID id) {
        return identities->value(pluginIDRawValue(id));
    };
    // Upstreams live on the gateway's thread; the store on its own.
    factory.serverIdentityChanged = [store = QPointer<PluginConnectionStore>(&store)](PluginID id, const QString& notice) {
        QMetaObject::invokeMethod(store, [store, id, notice] {
            if (store)
                store->noteServerIdentityChanged(pluginIDRawValue(id), notice);
        }, Qt::QueuedConnection);
    };
    factory.gmailTokens = gmailAccessTokens(store.grants(PluginID::gmail));
    factory.quickbooksTokens = quickBooksAccessTokens(store.grants(PluginID::quickbooks));
    factory.googleadsTokens = std::move(googleadsTokens);
    return factory;
}

const PluginEndpointSettings& DefaultPluginUpstreamFactory::settings() const
{
    return endpoints ? *endpoints : PluginEndpointSettings::shared();
}

PluginPinnedHTTP::Policy DefaultPluginUpstreamFactory::gmailPolicy() const
{
    PluginPinnedHTTP::Policy policy;
    if (const QString host = settings().hostsByRole(PluginID::gmail).value(QStringLiteral("gmailAPI")); !host.isEmpty())
        policy.allowedHosts = {host};
    return policy;
}

PluginPinnedHTTP::Policy DefaultPluginUpstreamFactory::quickbooksPolicy() const
{
    const auto hosts = settings().hostsByRole(PluginID::quickbooks);
    PluginPinnedHTTP::Policy policy;
    for (const char* role : {"api", "sandbox"}) {
        const QString host = hosts.value(QString::fromLatin1(role));
        if (host.isEmpty())
            continue;
        policy.allowedHosts.append(host);
        policy.allowedPrefixes.append(httpsBase(host) + QStringLiteral("/v3/company/"));
    }
    return policy;
}

PluginPinnedHTTP::Policy DefaultPluginUpstreamFactory::googleadsPolicy() const
{
    return GoogleAdsAPI::fromSettings(settings()).policy;
}

Made DefaultPluginUpstreamFactory::make(const PluginGatewayDescriptor& descriptor, const PluginGatewayCredential& credential) const
{
    const QString& name = descriptor.name;
    switch (descriptor.upstream.kind()) {
    case PluginUpstreamKind::Kind::remoteMCP: {
        RemoteMCPOptions options = remoteOptions;
        if (connectedServerIdentity)
            options.connectedServerIdentity = connectedServerIdentity(descriptor.id);
        if (serverIdentityChanged)
            options.serverIdentityChanged = [tell = serverIdentityChanged, id = descriptor.id](const QString& notice) { tell(id, notice); };
        auto remote = RemoteMCPPlugin::make(descriptor, credential, std::move(options));
        if (!remote)
            return unexpected(remote.error());
        return Made(guarded(descriptor.id, std::move(*remote)));
    }
    case PluginUpstreamKind::Kind::localREST:
        return makeLocalREST(descriptor, credential);
    case PluginUpstreamKind::Kind::stdioMCP: {
        // The credential is tested before the id.
        if (credential.kind() != Kind::loopback)
            return unexpected(unavailable(reconnectText(name)));
        if (descriptor.id != PluginID::unity)
            return unexpected(unavailable(name + QStringLiteral(" has no stdio MCP adapter in this build.")));
        std::optional<QString> relay = unityRelay;
        if (!relay) {
            relay = UnityRelay::find(homeFolder.value_or(QDir::homePath()),
                                     unityRelayCandidates.value_or(settings().relayCandidates(PluginID::unity, QSysInfo::buildCpuArchitecture())));
        }
        if (!relay)
            return unexpected(unavailable(kUnityRelayMissingText));
        return build<StdioMCPPlugin>(descriptor, *relay, QStringList{QStringLiteral("--mcp")});
    }
    }
    return unexpected(unavailable(name + QStringLiteral(" has no local REST adapter in this build.")));
}

Made DefaultPluginUpstreamFactory::makeLocalREST(const PluginGatewayDescriptor& descriptor, const PluginGatewayCredential& credential) const
{
    const auto has = [&](Kind kind) { return credential.kind() == kind; };
    const auto refused = [&] { return unexpected(unavailable(reconnectText(descriptor.name))); };
    const auto transport = [](const std::shared_ptr<PluginHTTPTransport>& given, PluginPinnedHTTP::Policy policy) {
        return given ? given : std::shared_ptr<PluginHTTPTransport>(std::make_shared<PinnedPluginTransport>(std::move(policy)));
    };
    switch (descriptor.id) {
    case PluginID::gmail: {
        if (!has(Kind::oauthGoogle))
            return refused();
        // The token source first, then the transport.
        auto tokens = orDefault<GmailAccessTokenProviding>(gmailTokens, [] { return std::make_shared<UnavailableGmailAccessToken>(); });
        return build<GmailRESTPlugin>(std::move(tokens), transport(gmailTransport, gmailPolicy()),
                                      settings().hostsByRole(PluginID::gmail).value(QStringLiteral("gmailAPI")));
    }
    case PluginID::googleads: {
        if (!has(Kind::oauthGoogle))
            return refused();
        auto tokens = googleadsTokens ? googleadsTokens() : nullptr;
        GoogleAdsAPI api = GoogleAdsAPI::fromSettings(settings());
        auto pinned = transport(googleadsTransport, api.policy);
        return build<GoogleAdsRESTPlugin>(std::move(tokens), std::move(pinned), std::move(api));
    }
    case PluginID::quickbooks: {
        if (!has(Kind::oauthIntuit))
            return refused();
        auto tokens = orDefault<QuickBooksAccessTokenProviding>(quickbooksTokens,
                                                                [] { return std::make_shared<UnavailableQuickBooksAccessToken>(); });
        const auto hosts = settings().hostsByRole(PluginID::quickbooks);
        return build<QuickBooksRESTPlugin>(std::move(tokens), transport(quickbooksTransport, quickbooksPolicy()),
                                           QuickBooksRESTPlugin::Hosts{hosts.value(QStringLiteral("api")), hosts.value(QStringLiteral("sandbox"))});
    }
    case PluginID::shopify: {
        if (!has(Kind::bearer))
            return refused();
        // A secret that no longer parses asks for a new connect; the parser's words are not the user's.
        const ShopifySettings shopify = ShopifySettings::fromEndpoints(settings());
        const auto parsed = ShopifyCredentials::parse(credential.secret(), shopify);
        if (!parsed)
            return refused();
        return build<ShopifyRESTPlugin>(*parsed, shopifyTransport ? ShopifyClient{shopify, shopifyTransport} : ShopifyClient::standard(shopify));
    }
    case PluginID::slack: {
        if (!has(Kind::bearer))
            return refused();
        const SlackSettings slack = SlackSettings::fromEndpoints(settings());
        return build<SlackRESTPlugin>(credential.secret(), SlackClient{slack, transport(slackTransport, slack.policy())});
    }
    case PluginID::blender: {
        if (!has(Kind::loopback))
            return refused();
        auto blender = blenderTransport ? blenderTransport
                                        : std::make_shared<BlenderTCPTransport>(QStringLiteral("127.0.0.1"), quint16(9876), 60);
        return build<BlenderRESTPlugin>(std::move(blender));
    }
    case PluginID::youtube:
        if (!has(Kind::oauthGoogle))
            return refused();
        return build<StubRESTPlugin>();
    default:
        return unexpected(unavailable(descriptor.name + QStringLiteral(" has no local REST adapter in this build.")));
    }
}

void DefaultPluginUpstreamFactory::makeUpstream(const PluginGatewayDescriptor& descriptor, const PluginGatewayCredential& credential,
                                                const QString&,
                                                std::function<void(Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError>)> done)
{
    done(make(descriptor, credential));
}

} // namespace qv
