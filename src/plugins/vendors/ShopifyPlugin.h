#pragma once

// Shopify over one store's GraphQL Admin API with a pasted "<shop>:<Admin API token>": the
// credential parser, the client that sends one GraphQL request to the shop's own host and no
// other, the connector of the Plugins screen and the tool provider of a gateway lease. The
// token is only ever the header of those requests.

#include "base/Expected.h"
#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginHTTPTransport.h"
#include "plugins/PluginToolDiscovery.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

class PluginEndpointSettings;

inline constexpr const char* kShopifyAPIVersion = "2026-07";

// The vendor's shop domain suffix (".myshopify.com") and Admin token prefix ("shpat_"):
// settings, read from plugin-endpoints.json by the application and given by tests.
struct ShopifySettings {
    QString shopSuffix;
    QString tokenPrefix;

    static ShopifySettings fromEndpoints(const PluginEndpointSettings& endpoints);
    static const ShopifySettings& application();

    // Whether the host is one store's: a single label of ASCII letters, digits and inner
    // hyphens, followed by the suffix.
    bool isShopHost(const QString& host) const;
    QString endpoint(const QString& shop) const; // https://<shop>/admin/api/<version>/graphql.json
    PluginPinnedHTTP::Policy policy(const QString& shop) const;
    // "Shopify rejected this key. Use Settings → Apps → … Paste store<S>:<P>…"
    QString rejectedKeyText() const;
    QString badShopText() const;
};

// A shop and its Admin API token, from the pasted (and stored) "<shop>:<token>" text.
struct ShopifyCredentials {
    QString shop; // the shop host, lower case
    QString token;

    static Expected<ShopifyCredentials, PluginConnectionError> parse(const QString& text, const ShopifySettings& settings);
    static Expected<ShopifyCredentials, PluginConnectionError> parse(const QString& text)
    {
        return parse(text, ShopifySettings::application());
    }
    friend bool operator==(const ShopifyCredentials&, const ShopifyCredentials&) = default;
};

// A GraphQL request's failure: the sentence of a connection, HTTP or GraphQL failure, or
// the refusal of a blocked document (which the tool provider passes on as a refusal).
using ShopifyFailure = std::variant<PluginConnectionError, PluginGatewayError>;
QString shopifyFailureText(const ShopifyFailure& failure);

// Sends one GraphQL request to a shop's Admin API and answers its "data" object. A
// copyable value: copies share the transport.
struct ShopifyClient {
    ShopifySettings settings;
    std::shared_ptr<PluginHTTPTransport> transport;

    // The application's settings over a pinned client of its own, opened on first request,
    // which holds each request and its redirects to the shop it is sent to.
    static ShopifyClient standard(const ShopifySettings& settings = ShopifySettings::application(),
                                  PinnedHttpConfiguration configuration = {});

    using Reply = std::function<void(Expected<QJsonObject, ShopifyFailure>)>;
    // The reply comes on the thread of `context`, never once it is gone.
    void graphQL(const ShopifyCredentials& credentials, const QString& document, const QJsonObject& variables,
                 QObject* context, Reply done) const;
};

// The text of a blocked document's refusal, and whether a document is refused: case folded
// and underscores removed before the comparison.
bool isBlockedShopifyDocument(const QString& document);

// Proves a pasted credential with the shop query and names the account after the shop.
class ShopifyConnector final : public PluginConnector {
public:
    explicit ShopifyConnector(ShopifyClient client = ShopifyClient::standard());
    // The reply comes on the thread that built the connector.
    void check(const QString& pastedKey, PluginConnectReply reply) override;

    const ShopifyClient client;

private:
    QObject m_context;
};

// The twelve tools in list order: the first five read, the rest write.
inline constexpr int kShopifyToolCount = 12;
QList<QJsonObject> shopifyToolDescriptors();
// The GraphQL document of the tool at `index` in list order.
QString shopifyToolDocument(int index);
// The variables of the tool at `index`, or the refusal of the first argument fault.
Expected<QJsonObject, PluginGatewayError> shopifyVariables(int index, const QJsonObject& arguments, const QDateTime& now);

// The argument readers: a trimmed non-blank string; an integer (a number truncated toward
// zero, or a trimmed signed decimal string); the percent number (a number, or a trimmed
// string that is wholly one number in C syntax, hexadecimal and "inf"/"nan" included).
std::optional<QString> shopifyStringArgument(const QJsonObject& arguments, const QString& name);
std::optional<int64_t> shopifyIntegerArgument(const QJsonObject& arguments, const QString& name);
std::optional<double> shopifyNumberArgument(const QJsonObject& arguments, const QString& name);

// The data as the agent reads it: indented JSON with sorted keys, at most 65,536 bytes, a
// character cut at the limit becoming U+FFFD. It is an error when any "userErrors" list in
// the data is non-empty: the store refused the change.
MCPCallToolResult shopifyResult(const QJsonObject& data);

// Shopify's tools for one gateway lease; an immutable value built from the stored credential.
class ShopifyRESTPlugin final : public PluginToolProviding {
public:
    ShopifyRESTPlugin(ShopifyCredentials credentials, ShopifyClient client,
                      std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); })
        : credentials(std::move(credentials))
        , client(std::move(client))
        , clock(std::move(clock))
    {
    }
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override;
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override;
    void shutdown(std::function<void()> done) override;

    const ShopifyCredentials credentials; // the token is never logged
    const ShopifyClient client;
    const std::function<QDateTime()> clock; // when a discount starts
};

} // namespace qv
