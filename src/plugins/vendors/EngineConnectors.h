#pragma once

#include "plugins/MCPStreamableHTTPClient.h"
#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginGatewayDescriptor.h"
#include "plugins/upstreams/StdioMCPPlugin.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace qv {

// The Unreal editor's own MCP server on this computer: http://127.0.0.1:8000/mcp.
const QUrl& unrealEndpoint();
// The loopback host names the Unreal upstream may reach.
const QSet<QString>& unrealAllowedHosts();

// Whether `path` may be started as Unity's relay: inside ~/.unity/relay of `home` once links
// are resolved, named "relay_...", and a file the user may execute.
bool isTrustedUnityRelay(const QString& path, const QString& home);

// "Unity Editor", with how many tools the relay lists and who answered.
PluginAccount unityAccount(int toolCount, const std::optional<QString>& serverIdentity);
// "Unreal Editor", likewise.
PluginAccount unrealAccount(int toolCount, const std::optional<QString>& serverIdentity);

// Proves that Unity's official relay answers: starts it once, lists its tools and stops it,
// whatever the outcome.
class UnityConnector final : public LocalMCPProbing {
public:
    explicit UnityConnector(QString home, std::optional<QString> executable = std::nullopt);

    // Relay names under ~/.unity/relay to try; none: the settings' candidates for this processor.
    std::optional<QStringList> candidates;
    StdioMCPOptions relayOptions;
    // The gateway's descriptors; none: the application's.
    std::optional<QMap<PluginID, PluginGatewayDescriptor>> catalogue;

    void probe(PluginConnectReply reply) override;

    const QString home;
    const std::optional<QString> executable;
};

// How the Unreal probe reaches the editor; the default transport is the pinned client held
// to plain loopback HTTP on the endpoint's port.
struct UnrealClient {
    QUrl endpoint = unrealEndpoint();
    MCPKeyCheckTransport transport = {};
};

// Proves that the Unreal editor's MCP server answers: the handshake and its tool list.
class UnrealConnector final : public LocalMCPProbing {
public:
    explicit UnrealConnector(UnrealClient client = {});
    void probe(PluginConnectReply reply) override;

    const UnrealClient client;
};

} // namespace qv
