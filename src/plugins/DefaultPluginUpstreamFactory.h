#pragma once

#include "plugins/PluginAccessTokens.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginUpstreams.h"

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class PluginConnectionStore;

inline const QString kUnityRelayMissingText = QStringLiteral(
    "Unity's official MCP relay isn't installed. In Unity 6, install the AI Assistant package, open Edit → Project "
    "Settings → AI → Unity MCP, start the bridge, and Accept Quorvantel One when Unity asks.");

// Turns one connected plugin into the upstream through which the gateway lists and calls its
// tools: an MCP server over HTTP, an adapter of the service's web API or a local app, or a
// relay run as a child, with the guards of the payment, billing, mail and ads plugins
// around theirs. A copyable value: every field left empty is replaced by its default when an
// upstream is made, afresh each time, so no two upstreams share a transport. Making an
// upstream opens no connection and starts no process.
class DefaultPluginUpstreamFactory final : public PluginUpstreamCreating {
public:
    std::shared_ptr<GmailAccessTokenProviding> gmailTokens;
    std::shared_ptr<PluginHTTPTransport> gmailTransport;
    std::shared_ptr<QuickBooksAccessTokenProviding> quickbooksTokens;
    std::shared_ptr<PluginHTTPTransport> quickbooksTransport;
    // Called on every Google Ads upstream made.
    std::function<std::shared_ptr<GoogleAdsAccessTokenProviding>()> googleadsTokens;
    std::shared_ptr<PluginHTTPTransport> googleadsTransport;
    std::shared_ptr<BlenderTransport> blenderTransport;
    std::shared_ptr<PluginHTTPTransport> slackTransport;
    // Sends each request under its own shop's policy; none: a pinned client of its own.
    std::shared_ptr<PluginHTTPTransport> shopifyTransport;
    // Started as it is, without the relay check.
    std::optional<QString> unityRelay;
    // Relative to ~/.unity/relay; none: the settings' candidates for this processor.
    std::optional<QStringList> unityRelayCandidates;
    // None: the user's home folder.
    std::optional<QString> homeFolder;
    // How remote MCP upstreams reach their servers (tests point them at their own).
    RemoteMCPOptions remoteOptions;
    // The server identity stored when a loopback plugin was connected, if any.
    std::function<std::optional<QString>(PluginID)> connectedServerIdentity;
    // Told when a loopback plugin's server answers under another identity, with the card's sentence.
    std::function<void(PluginID, const QString& notice)> serverIdentityChanged;
    // The API hosts of the direct-API plugins and the relay candidates; none: the
    // application's settings.
    std::optional<PluginEndpointSettings> endpoints;

    // The application's factory: Gmail and QuickBooks take their tokens from the grants the
    // connection store reads, Google Ads from `googleadsTokens`; loopback plugins compare
    // their server with the identity the store kept, and a change shows on the store's card.
    static DefaultPluginUpstreamFactory forApplication(PluginConnectionStore& store,
                                                       std::function<std::shared_ptr<GoogleAdsAccessTokenProviding>()> googleadsTokens);

    // A new upstream owned by the caller, or `unavailable` with the sentence for the user.
    Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError> make(const PluginGatewayDescriptor& descriptor,
                                                                           const PluginGatewayCredential& credential) const;

    void makeUpstream(const PluginGatewayDescriptor& descriptor, const PluginGatewayCredential& credential,
                      const QString& workspacePath,
                      std::function<void(Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError>)> done) override;

    // The pinned policies of the default transports.
    PluginPinnedHTTP::Policy gmailPolicy() const;
    PluginPinnedHTTP::Policy quickbooksPolicy() const;
    PluginPinnedHTTP::Policy googleadsPolicy() const;

private:
    Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError> makeLocalREST(const PluginGatewayDescriptor& descriptor,
                                                                                    const PluginGatewayCredential& credential) const;
    const PluginEndpointSettings& settings() const;
};

} // namespace qv
