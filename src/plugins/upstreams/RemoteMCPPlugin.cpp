/*
 * Connects a plugin to an MCP server over HTTP, with each request stamped with the policy that
 * limits where it may go. A static factory does the checking and refuses with an error before an
 * object exists; what it builds is a client whose transport adds the policy marker and, for a
 * bearer credential, the Authorization header. The first listing opens the connection through the
 * start gate and later ones reuse it, while tool calls go straight to the client. Shutting down
 * closes the gate for good, so listings are refused from then on.
 */
#include "plugins/upstreams/RemoteMCPPlugin.h"

#include "mcp/MCPClient.h"
#include "plugins/HostedMCPSignIn.h"
#include "plugins/LoopbackCallbackServer.h"
#include "plugins/PinnedHttpClient.h"
#include "plugins/PinnedMCPHTTPClient.h"
#include "plugins/PluginID.h"

#include <QLoggingCategory>

#include <algorithm>

namespace qv {

Q_LOGGING_CATEGORY(lcPluginUpstreams, "ai.quorvantel.one.plugins")

namespace {

using Kind = PluginGatewayCredential::Kind;

bool isLoopbackHost(const QString& host)
{
    // QUrl gives an IPv6 host without its brackets, hence the bare ::1. Only these three spellings
    // count; another address in 127/8 is not taken as loopback.
    const QString lower = host.toLower();
    return lower == u"127.0.0.1" || lower == u"localhost" || lower == u"::1";
}

// The port a loopback endpoint is reached on; none for any other host.
std::optional<int> loopbackPortOf(const QUrl& endpoint)
{
    if (!isLoopbackHost(endpoint.host()))
        return std::nullopt;
    // A port written in the endpoint wins; otherwise it is 443 for https and 80 for anything else.
    return endpoint.port(endpoint.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

PluginPinnedHTTP::Policy policyOf(const PluginGatewayDescriptor& descriptor, bool loopback)
{
    PluginPinnedHTTP::Policy policy;
    policy.allowedHosts = QStringList(descriptor.allowedHosts.begin(), descriptor.allowedHosts.end());
    // A set has no order of its own: sorted, two upstreams of one plugin send the same bytes.
    std::sort(policy.allowedHosts.begin(), policy.allowedHosts.end());
    policy.allowedPrefixes = descriptor.allowedPrefixes;
    policy.allowLoopbackHTTP = loopback;
    policy.loopbackPort = loopbackPortOf(descriptor.upstream.endpoint());
    return policy;
}

// The pinned client made on the first request, so that making an upstream costs no thread.
// Its own limits are the upstream's, so neither cuts a request the other still allows.
class OnDemandPinnedHTTP final : public MCPHTTPClient {
public:
    explicit OnDemandPinnedHTTP(PinnedHttpConfiguration configuration) : m_configuration(std::move(configuration)) {}

    quint64 open(MCPHTTPRequest request, QObject* context, MCPHTTPStreamHandlers handlers) override
    {
        // Made once and kept, so the exchange numbers that open() returns and cancel() takes
        // belong to the same inner client.
        if (!m_client)
            m_client = std::make_unique<PinnedMCPHTTPClient>(std::make_shared<PinnedHttpClient>(m_configuration));
        return m_client->open(std::move(request), context, std::move(handlers));
    }
    void cancel(quint64 exchange) override
    {
        if (m_client)
            m_client->cancel(exchange);
    }

private:
    PinnedHttpConfiguration m_configuration;
    std::unique_ptr<PinnedMCPHTTPClient> m_client;
};

PluginGatewayError closedError()
{
    return PluginGatewayError::unavailable(QStringLiteral("The MCP client is not connected."));
}

} // namespace

QByteArray RemoteMCPPlugin::policyMarker(const PluginGatewayDescriptor& descriptor, bool loopback)
{
    return PluginPinnedHTTP::encodeMarker(policyOf(descriptor, loopback));
}

Expected<std::shared_ptr<RemoteMCPPlugin>, PluginGatewayError> RemoteMCPPlugin::make(PluginGatewayDescriptor descriptor,
                                                                                    const PluginGatewayCredential& credential,
                                                                                    RemoteMCPOptions options)
{
    // A reference into `descriptor`, valid because the descriptor is moved from only in the last
    // statement.
    const QString& name = descriptor.name;
    const QUrl endpoint = descriptor.upstream.endpoint();
    if (descriptor.upstream.kind() != PluginUpstreamKind::Kind::remoteMCP || endpoint.isEmpty())
        return unexpected(PluginGatewayError::unavailable(name + QStringLiteral(" is not a remote MCP plugin.")));
    const Kind kind = credential.kind();
    if (kind == Kind::oauthGoogle || kind == Kind::oauthMeta || kind == Kind::oauthIntuit)
        return unexpected(PluginGatewayError::unavailable(name + QStringLiteral(" is not an OAuth MCP plugin.")));
    const bool loopback = kind == Kind::loopback;
    // This one string is both validated and given to the transport, so the endpoint requested is
    // the endpoint checked.
    const QString url = endpoint.toString(QUrl::FullyEncoded);
    if (auto refused = PluginPinnedHTTP::validate(url, descriptor.allowedHosts, descriptor.allowedPrefixes, loopback,
                                                  loopbackPortOf(endpoint)))
        return unexpected(*refused);
    // A second condition for the loopback credential alone: passing the allowed hosts is not
    // enough, the URL must itself be loopback HTTP. The refusal is a denial, not an unavailable
    // plugin.
    if (loopback && !isLoopbackHTTPURL(endpoint))
        return unexpected(
            PluginGatewayError::denied(name + QStringLiteral(" only talks to a loopback HTTP MCP on this computer.")));

    std::shared_ptr<MCPHTTPClient> http = options.http;
    if (!http) {
        PinnedHttpConfiguration configuration;
        configuration.transferTimeout = options.requestTimeout;
        configuration.overallTimeout = options.resourceTimeout;
        http = std::make_shared<OnDemandPinnedHTTP>(std::move(configuration));
    }

    MCPStreamableHTTPOptions transport;
    transport.endpoint = url;
    transport.requestTimeout = options.requestTimeout;
    transport.resourceTimeout = options.resourceTimeout;
    transport.firstEventTimeout = options.firstEventTimeout;
    if (kind == Kind::oauthMCP) {
        const QString id = pluginIDRawValue(descriptor.id);
        // Either way of getting an authorizer can fail, and its error then ends make(), so no
        // plugin exists without the authorizer it needs.
        if (options.makeAuthorizer) {
            auto authorizer = options.makeAuthorizer(id);
            if (!authorizer)
                return unexpected(authorizer.error());
            transport.authorizer = std::move(*authorizer);
        } else {
            auto authorizer = makeHostedMCPAuthorizer(id, nullptr);
            if (!authorizer)
                return unexpected(authorizer.error());
            transport.authorizer = std::move(*authorizer);
        }
    }
    // The token lives here and nowhere else; the header is written as the request leaves.
    const QByteArray marker = policyMarker(descriptor, loopback);
    // Left empty for every other kind, which is how the modifier below knows to add no
    // Authorization header.
    const QByteArray bearer = kind == Kind::bearer ? QByteArray("Bearer ") + credential.secret().toUtf8() : QByteArray();
    // Captured by value, since the modifier runs after this function's locals are gone.
    transport.requestModifier = [marker, bearer](MCPHTTPRequest& request) {
        request.setHeader(PluginPinnedHTTP::kMarkerHeader, marker);
        if (!bearer.isEmpty())
            request.setHeader("Authorization", bearer);
    };

    auto client = std::make_unique<MCPClient>(pluginUpstreamIdentity(),
                                              std::make_unique<MCPStreamableHTTPTransport>(std::move(http), std::move(transport)));
    // Without a stored identity connect() skips its comparison, so a hosted server may change its
    // name or version with no notice given.
    if (!loopback) {
        options.connectedServerIdentity.reset();
        options.serverIdentityChanged = nullptr;
    }
    // The constructor is private, out of reach of std::make_shared.
    return std::shared_ptr<RemoteMCPPlugin>(new RemoteMCPPlugin(std::move(descriptor), std::move(client), std::move(options)));
}

RemoteMCPPlugin::RemoteMCPPlugin(PluginGatewayDescriptor descriptor, std::unique_ptr<MCPClient> client, RemoteMCPOptions options)
    : descriptor(std::move(descriptor))
    , m_client(std::move(client))
    , m_connectedIdentity(std::move(options.connectedServerIdentity))
    , m_identityChanged(std::move(options.serverIdentityChanged))
{
}

// Defined here because std::unique_ptr needs the complete MCPClient to destroy it, and the header
// only declares the class.
RemoteMCPPlugin::~RemoteMCPPlugin() = default;

void RemoteMCPPlugin::connect(std::function<void(PluginUpstreamStartGate::Outcome)> finished)
{
    m_client->connectToServer([this, finished = std::move(finished)](Expected<MCPInitializeResult, MCPClientError> connected) {
        if (!connected)
            return finished(pluginUpstreamFailure(connected.error()));
        // Stored before `finished` runs, so callers released by the gate can already read it.
        m_serverIdentity = pluginServerIdentity(connected->server);
        // Whatever listens on a loopback port becomes the plugin: a stranger there is told to
        // the developer, once, and its tools are still listed.
        if (m_connectedIdentity && *m_connectedIdentity != *m_serverIdentity) {
            // The version is part of the comparison: connected as "Editor 1.0" and now answering
            // as "Editor 1.1" counts as a change.
            const QString notice = pluginServerIdentityChangedText(descriptor.name, *m_serverIdentity, *m_connectedIdentity);
            qCWarning(lcPluginUpstreams, "%s", qUtf8Printable(notice));
            if (m_identityChanged)
                m_identityChanged(notice);
        }
        finished(std::nullopt);
    });
}

void RemoteMCPPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    // The gate connects once however many listings overlap, but each listing pages the catalogue
    // anew. A failed connection is remembered: later listings get the same error without another
    // attempt.
    m_start.run([this](auto finished) { connect(std::move(finished)); },
                [this, done = std::move(done)](PluginUpstreamStartGate::Outcome failure) mutable {
        if (failure)
            return done(unexpected(*failure));
        listPluginCatalogue(*m_client, std::move(done));
    });
}

void RemoteMCPPlugin::callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                               std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    // A call never connects by itself: the gateway lists the tools first.
    callPluginTool(*m_client, name, arguments, std::move(done));
}

void RemoteMCPPlugin::shutdown(std::function<void()> done)
{
    // Closed before the disconnect, so waiting listings hear this reason and not whatever error a
    // broken-off handshake reports; that late result is ignored.
    m_start.close(closedError());
    m_client->disconnectFromServer(std::move(done));
}

} // namespace qv
