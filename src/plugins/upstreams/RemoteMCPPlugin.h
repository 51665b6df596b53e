#pragma once

#include "mcp/MCPHTTPClient.h"
#include "mcp/MCPStreamableHTTPTransport.h"
#include "plugins/PluginGatewayCredential.h"
#include "plugins/PluginGatewayDescriptor.h"
#include "plugins/PluginPinnedHTTP.h"
#include "plugins/PluginToolDiscovery.h"
#include "plugins/upstreams/MCPUpstreamSupport.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class MCPClient;

// How a remote upstream reaches its server; every field has the application's default.
struct RemoteMCPOptions {
    std::chrono::milliseconds requestTimeout{45'000};
    std::chrono::milliseconds resourceTimeout{90'000};
    std::chrono::milliseconds firstEventTimeout{10'000};
    // None: a pinned client of its own, which enforces the policy each request carries.
    std::shared_ptr<MCPHTTPClient> http;
    // Builds the authoriser of an MCP OAuth plugin from its raw id; none: the stored grant's.
    std::function<Expected<std::shared_ptr<MCPHTTPAuthorizer>, PluginGatewayError>(const QString& pluginID)> makeAuthorizer;
    // With the loopback credential: the server's identity when the plugin was connected.
    std::optional<QString> connectedServerIdentity;
    // Told once when the server answers under another identity; takes the card's sentence.
    std::function<void(const QString& notice)> serverIdentityChanged;
};

// A plugin's MCP server over Streamable HTTP: a vendor's hosted server with a pasted key or
// MCP OAuth, or a local editor's server on a loopback port. Every request carries the
// plugin's pinned policy, so nothing it sends (redirects included) leaves the plugin's
// hosts. Lives on the thread that made it and never blocks it; calls may overlap.
class RemoteMCPPlugin final : public PluginToolProviding {
public:
    // Checks the endpoint and credential and sets the client up; sends nothing.
    static Expected<std::shared_ptr<RemoteMCPPlugin>, PluginGatewayError> make(PluginGatewayDescriptor descriptor,
                                                                              const PluginGatewayCredential& credential,
                                                                              RemoteMCPOptions options = {});
    ~RemoteMCPPlugin() override;

    // Connects on first use, then pages the catalogue under the plugin limits.
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override;
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override;
    void shutdown(std::function<void()> done) override;

    // The policy every request carries, as the marker header's value.
    static QByteArray policyMarker(const PluginGatewayDescriptor& descriptor, bool loopback);
    // The server's name and version from the handshake, once connected.
    const std::optional<QString>& serverIdentity() const { return m_serverIdentity; }

    const PluginGatewayDescriptor descriptor;

private:
    RemoteMCPPlugin(PluginGatewayDescriptor descriptor, std::unique_ptr<MCPClient> client, RemoteMCPOptions options);
    void connect(std::function<void(PluginUpstreamStartGate::Outcome)> finished);

    std::unique_ptr<MCPClient> m_client;
    PluginUpstreamStartGate m_start;
    std::optional<QString> m_serverIdentity;
    std::optional<QString> m_connectedIdentity;
    std::function<void(const QString&)> m_identityChanged;
};

} // namespace qv
