/*
 * Checks that the Unity and Unreal editors on this computer answer over MCP, and builds the
 * account card for each. A Unity probe picks a relay executable, checks it, talks to it over
 * stdio, lists its tools and shuts it down before replying. An Unreal probe speaks HTTP to a
 * loopback endpoint, with the initialize handshake first and the tool list second. Both work
 * through callbacks, and the shared pointers captured there keep the upstream or the client alive
 * until an answer comes. A successful probe of either kind ends in engineAccount.
 */
#include "plugins/vendors/EngineConnectors.h"

#include "base/GraphemeText.h"
#include "plugins/DefaultPluginUpstreamFactory.h"
#include "plugins/LoopbackCallbackServer.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/UnityRelay.h"

#include <QSysInfo>
#include <QTimer>

#include <algorithm>

namespace qv {

namespace {

const QString kUnityUnansweredText = QStringLiteral(
    "Unity MCP didn't answer. In Unity 6, install the AI Assistant package, open Edit → Project Settings → AI → Unity MCP, "
    "start the bridge, and Accept Quorvantel One when Unity asks. ");
const QString kUnrealHint = QStringLiteral(
    "In Unreal Engine 5.8+, enable Unreal MCP and All Toolsets, then Auto Start Server under Editor Preferences → Model "
    "Context Protocol. Quorvantel talks to http://127.0.0.1:8000/mcp.");
const QString kUnrealLoopbackOnlyText = QStringLiteral("Unreal only talks to a loopback HTTP MCP on this computer.");

// The caller's `none` text replaces a count of zero, so an editor that answers with an empty list
// still gets a useful line. A count of 1 takes the singular, and 12 gives "12 tools available".
QString toolCountText(int count, const QString& none)
{
    if (count == 0)
        return none;
    if (count == 1)
        return QStringLiteral("1 tool available");
    return QString::number(count) + QStringLiteral(" tools available");
}

PluginAccount engineAccount(const QString& label, const QString& detail, const std::optional<QString>& identity)
{
    PluginAccount account{label, detail};
    // Who answered shows on the card, so a stranger on the port is seen at connect time.
    if (identity && !identity->isEmpty()) {
        // The card's line takes at most 60 characters of the identity, while serverIdentity keeps
        // it whole. Three tools and the identity "Relay 1" give "3 tools available · Relay 1".
        account.detail = detail + QStringLiteral(" · ") + GraphemeText::prefix(*identity, 60);
        account.serverIdentity = identity;
    }
    return account;
}

// What an Unreal probe holds until it answers.
struct UnrealProbe {
    // Declared first and so destroyed last: the default transport and the zero timer are handed
    // its address, so it has to outlive the client.
    QObject context;
    std::unique_ptr<MCPStreamableHTTPClient> client;
    PluginConnectReply reply;
};

void finishLater(const std::shared_ptr<UnrealProbe>& probe, Expected<PluginAccount, PluginConnectionError> outcome)
{
    // The client is released after the callback it is still inside.
    QTimer::singleShot(0, &probe->context, [probe, outcome = std::move(outcome)]() mutable {
        // The reply is taken out first and called last, so the client is already gone when the
        // caller hears the result. This lambda's own `probe` keeps the context alive until the
        // timer fires.
        PluginConnectReply reply = std::move(probe->reply);
        probe->client.reset();
        reply(std::move(outcome));
    });
}

} // namespace

const QUrl& unrealEndpoint()
{
    static const QUrl endpoint = [] {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(8000);
        url.setPath(QStringLiteral("/mcp"));
        // Should the parts not form a valid URL, callers get a file URL instead, which is not an
        // HTTP address.
        return url.isValid() ? url : QUrl::fromLocalFile(QStringLiteral("/invalid-unreal-mcp"));
    }();
    return endpoint;
}

const QSet<QString>& unrealAllowedHosts()
{
    static const QSet<QString> hosts{QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral("::1")};
    return hosts;
}

bool isTrustedUnityRelay(const QString& path, const QString& home)
{
    return UnityRelay::passesCheck(path, home);
}

PluginAccount unityAccount(int toolCount, const std::optional<QString>& serverIdentity)
{
    return engineAccount(QStringLiteral("Unity Editor"), toolCountText(toolCount, QStringLiteral("Official Unity MCP relay")),
                         serverIdentity);
}

PluginAccount unrealAccount(int toolCount, const std::optional<QString>& serverIdentity)
{
    return engineAccount(QStringLiteral("Unreal Editor"), toolCountText(toolCount, QStringLiteral("Editor MCP on 127.0.0.1:8000")),
                         serverIdentity);
}

UnityConnector::UnityConnector(QString home, std::optional<QString> executable)
    : home(std::move(home))
    , executable(std::move(executable))
{
}

void UnityConnector::probe(PluginConnectReply reply)
{
    // An executable given to the constructor wins; only without one are the candidate names
    // searched under `home`.
    std::optional<QString> relay = executable;
    if (!relay) {
        relay = UnityRelay::find(home, candidates.value_or(PluginEndpointSettings::shared().relayCandidates(
                                           PluginID::unity, QSysInfo::buildCpuArchitecture())));
    }
    // The check covers both sources, so a path given to the constructor must meet the same rules
    // as one that was found. It has to stay ahead of the upstream below, which is built on this
    // path.
    if (!relay || !isTrustedUnityRelay(*relay, home))
        return reply(unexpected(PluginConnectionError::unreachable(kUnityRelayMissingText)));
    const auto& descriptors = catalogue ? *catalogue : PluginGatewayDescriptor::catalogue();
    const auto descriptor = descriptors.constFind(PluginID::unity);
    if (descriptor == descriptors.cend())
        return reply(unexpected(PluginConnectionError::notConnectable(QStringLiteral("Unity"))));

    auto upstream = std::make_shared<StdioMCPPlugin>(*descriptor, *relay, QStringList{QStringLiteral("--mcp")}, relayOptions);
    upstream->listTools([upstream, reply = std::move(reply)](Expected<QList<QJsonObject>, PluginGatewayError> tools) mutable {
        // The outcome, with the server's identity, is put together before shutdown and carried
        // through it, so the reply no longer depends on a running relay.
        Expected<PluginAccount, PluginConnectionError> outcome
            = tools ? Expected<PluginAccount, PluginConnectionError>(unityAccount(int(tools->size()), upstream->serverIdentity()))
                    : unexpected(PluginConnectionError::unreachable(kUnityUnansweredText + tools.error().description()));
        // The relay lives only for the probe, whatever it found.
        upstream->shutdown([upstream, reply = std::move(reply), outcome = std::move(outcome)]() mutable { reply(std::move(outcome)); });
    });
}

UnrealConnector::UnrealConnector(UnrealClient client)
    : client(std::move(client))
{
}

void UnrealConnector::probe(PluginConnectReply reply)
{
    // The endpoint comes from the caller's UnrealClient, so it is tested before any transport or
    // client is built.
    if (!isLoopbackHTTPURL(client.endpoint))
        return reply(unexpected(PluginConnectionError::rejected(kUnrealLoopbackOnlyText)));
    auto probe = std::make_shared<UnrealProbe>();
    probe->reply = std::move(reply);
    // This is a copy because `client` is const, and the local one is moved into the HTTP client
    // below.
    MCPKeyCheckTransport transport = client.transport;
    if (!transport) {
        PluginPinnedHTTP::Policy policy;
        policy.allowedHosts = QStringList(unrealAllowedHosts().begin(), unrealAllowedHosts().end());
        // A QSet has no fixed order, so sorting gives the policy the same host list on every run.
        std::sort(policy.allowedHosts.begin(), policy.allowedHosts.end());
        policy.allowLoopbackHTTP = true;
        // An endpoint without an explicit port counts as port 80; the default endpoint gives 8000.
        policy.loopbackPort = client.endpoint.port(80);
        transport = pinnedKeyCheckTransport(std::make_shared<PinnedHttpClient>(), policy, &probe->context);
    }
    probe->client = std::make_unique<MCPStreamableHTTPClient>(client.endpoint, QString(), QStringLiteral("Unreal Engine"), kUnrealHint,
                                                              std::move(transport));
    probe->client->initialize([probe](std::optional<PluginConnectionError> failure) {
        // Only the unreachable kind is reworded. Other failures keep their own text, since there
        // something did answer.
        if (failure) {
            // Nothing listening reads as the editor's setup step, not as a socket error.
            if (failure->kind() == PluginConnectionError::Kind::unreachable)
                failure = PluginConnectionError::unreachable(QStringLiteral("Unreal MCP isn't reachable on 127.0.0.1:8000. ") + kUnrealHint);
            return finishLater(probe, unexpected(*failure));
        }
        // Read after the handshake has succeeded and copied into the next callback. Without server
        // info the card simply carries no identity.
        const std::optional<MCPServerInfo> info = probe->client->serverInfo();
        probe->client->listTools([probe, info](Expected<QStringList, PluginConnectionError> names) {
            if (!names)
                return finishLater(probe, unexpected(names.error()));
            finishLater(probe, unrealAccount(int(names->size()), info ? std::optional(pluginServerIdentity(*info)) : std::nullopt));
        });
    });
}

} // namespace qv
