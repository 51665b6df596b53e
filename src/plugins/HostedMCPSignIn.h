#pragma once

#include "base/ContinuousTimer.h"
#include "base/Expected.h"
#include "mcp/MCPHTTPClient.h"
#include "mcp/MCPOAuthAuthorizer.h"
#include "plugins/Plugin.h"
#include "plugins/PluginConnection.h"
#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginGatewayError.h"
#include "plugins/PluginOAuthAccessToken.h"
#include "plugins/PluginOAuthTokenStore.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The browser sign-in of the seven plugins that are their vendors' own hosted MCP servers
// behind OAuth (apollo, higgsfield, linear, supabase, vercel, notion, sentry).
struct HostedMCPSignInOptions {
    // Shows the sign-in page in the user's browser (QDesktopServices::openUrl in the app);
    // false when it could not.
    std::function<bool(const QUrl&)> openBrowser;
    // How the sign-in reaches the server and its authorisation server; none sends through
    // the pinned client, limited to the plugin's own hosts.
    std::shared_ptr<MCPHTTPClient> http;
    PluginEndpointSettings settings = PluginEndpointSettings::shared();
    PluginConnectionStore::TokenStoreLookup tokenStores = &PluginOAuthTokenStore::forPlugin;
    // Runs the 300-second wait for the browser.
    ContinuousSleep sleep = continuousSleep();
    QString appVersion = QStringLiteral("0.1.0");
};

inline constexpr double kHostedSignInTimeoutSeconds = 300;

// Signs the card's plugin in: one connection to its hosted server whose OAuth authoriser
// opens the browser at the server's challenge and waits for the redirect, then one page of
// tools/list. The new token is kept apart until the tools were listed and only then written
// to the plugin's store, so a failed or abandoned sign-in leaves an earlier one as it was.
// Replies once, on the calling thread (which must run an event loop); the returned function
// cancels: it ends a pending browser wait at once.
std::function<void()> connectHostedMCPOAuth(const Plugin& card, HostedMCPSignInOptions options, PluginConnectReply reply);

// The authoriser the gateway's relay uses for a connected plugin: it only uses and
// refreshes the stored token, and never signs in.
Expected<std::shared_ptr<MCPOAuthAuthorizer>, PluginGatewayError> makeHostedMCPAuthorizer(
    const QString& pluginID, std::shared_ptr<MCPHTTPClient> http,
    const PluginConnectionStore::TokenStoreLookup& tokenStores = &PluginOAuthTokenStore::forPlugin,
    const PluginEndpointSettings& settings = PluginEndpointSettings::shared());

inline const QString kApolloNoScopeText = QStringLiteral("Apollo offered no scope Quorvantel can request, so sign-in stopped.");

// Apollo's scopes: what the challenge (else the server) offers, without the scopes that could
// spend money, add data sources or install trackers. When nothing is left it refuses, since
// asking for no scope would hand Apollo's defaults back, blocked ones included.
Expected<QString, QString> apolloGatewayScopeSelector(const std::optional<MCPAuthChallenge>& challenge, const MCPProtectedResourceMetadata* resource,
                                   const MCPAuthorizationServerMetadata& server);

// The account shown for a signed-in plugin, and how many tools it brings.
PluginAccount hostedMCPAccountLabel(const QList<QJsonObject>& tools, const PluginOAuthAccessToken& record, const Plugin& card);
// The e-mail address a JWT's payload names ("email", else "preferred_username"), only when
// it holds an "@". The signature is not checked: the value only labels a connection.
std::optional<QString> accountEmailFromJWT(const QString& token);

} // namespace qv
