#pragma once

#include "plugins/PluginAccessTokens.h"
#include "plugins/PluginConnection.h"
#include "plugins/PluginGatewayCredential.h"
#include "plugins/PluginGatewayDescriptor.h"
#include "plugins/PluginHTTPTransport.h"
#include "plugins/PluginToolDiscovery.h"
#include "plugins/upstreams/RemoteMCPPlugin.h"
#include "plugins/upstreams/StdioMCPPlugin.h"
#include "plugins/vendors/GoogleAdsRESTPlugin.h"
#include "plugins/vendors/GuardedPlugin.h"
#include "plugins/vendors/ShopifyPlugin.h"
#include "plugins/vendors/SlackPlugin.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace qv {

inline const QString kToolNotGrantedText = QStringLiteral("That tool is not granted to this agent session.");

// An upstream that offers no tools: it lists none, refuses every call as not granted and
// has nothing to end. The plugins that can be connected but have no tools yet use it, and
// so do the upstreams below until their clients are built: they keep what they were made
// with, so the factory's choices can be checked, and reach nothing.
class StubRESTPlugin : public PluginToolProviding {
public:
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override;
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override;
    void shutdown(std::function<void()> done) override;
};

// A direct-API adapter that signs each request with its token source's access token.
template <class Tokens>
class TokenRESTPlugin : public StubRESTPlugin {
public:
    TokenRESTPlugin(std::shared_ptr<Tokens> tokens, std::shared_ptr<PluginHTTPTransport> transport)
        : tokens(std::move(tokens))
        , transport(std::move(transport))
    {
    }
    const std::shared_ptr<Tokens> tokens;
    const std::shared_ptr<PluginHTTPTransport> transport;
};
// Gmail's seven tools over its REST API (vendors/GmailPlugin.cpp).
class GmailRESTPlugin final : public TokenRESTPlugin<GmailAccessTokenProviding> {
public:
    // An empty host: the application's Gmail API host setting.
    GmailRESTPlugin(std::shared_ptr<GmailAccessTokenProviding> tokens, std::shared_ptr<PluginHTTPTransport> transport,
                    QString apiHost = {});
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override;
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override;
    const QString apiHost;
};
// QuickBooks' sixteen company reads over its accounting API (vendors/QuickBooksPlugin.cpp).
class QuickBooksRESTPlugin final : public TokenRESTPlugin<QuickBooksAccessTokenProviding> {
public:
    struct Hosts {
        QString production;
        QString sandbox;
    };
    // Empty hosts: the application's accounting API host settings.
    QuickBooksRESTPlugin(std::shared_ptr<QuickBooksAccessTokenProviding> tokens, std::shared_ptr<PluginHTTPTransport> transport,
                         Hosts hosts = {});
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override;
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override;
    const Hosts hosts;
    // Report dates count from this clock's UTC day; none: the system clock.
    std::function<QDateTime()> clock;
};

// How the Blender adapter reaches the add-on's socket.
class BlenderTransport {
public:
    using Reply = std::function<void(Expected<QJsonObject, PluginConnectionError>)>;
    virtual ~BlenderTransport() = default;
    // Sends one command; the reply comes on the thread of `context`, never once it is gone.
    virtual void send(QJsonObject command, QObject* context, Reply done) = 0;
};
class BlenderTCPTransport final : public BlenderTransport {
public:
    BlenderTCPTransport(QString host, quint16 port, int timeoutSeconds)
        : host(std::move(host))
        , port(port)
        , timeoutSeconds(timeoutSeconds)
    {
    }
    // The blocking exchange runs on a worker thread; the caller's thread goes on meanwhile.
    void send(QJsonObject command, QObject* context, Reply done) override;

    const QString host;
    const quint16 port;
    const int timeoutSeconds;
};

class BlenderRESTPlugin final : public StubRESTPlugin {
public:
    explicit BlenderRESTPlugin(std::shared_ptr<BlenderTransport> transport)
        : transport(std::move(transport))
    {
    }
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override;
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override;

    const std::shared_ptr<BlenderTransport> transport;
};

} // namespace qv
