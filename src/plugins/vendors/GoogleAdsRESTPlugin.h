#pragma once

#include "plugins/PluginAccessTokens.h"
#include "plugins/PluginHTTPTransport.h"
#include "plugins/PluginToolDiscovery.h"
#include "plugins/vendors/GoogleAdsRules.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The Google Ads tools over the Google Ads REST API. It keeps nothing between calls: each
// call reads its arguments, sends its requests through `request` and answers one JSON text.
// Calls may come from any thread; each answers on the thread that made it, which must run
// an event loop.
class GoogleAdsRESTPlugin final : public PluginToolProviding {
public:
    GoogleAdsRESTPlugin(std::shared_ptr<GoogleAdsAccessTokenProviding> tokens, std::shared_ptr<PluginHTTPTransport> transport,
                        GoogleAdsAPI api = googleAdsAPI());

    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override;
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override;
    void shutdown(std::function<void()> done) override { done(); }

    // The eight tool records, built once.
    static const QList<QJsonObject>& toolList();

    using Reply = std::function<void(Expected<QJsonObject, PluginGatewayError>)>;
    // One request with the grant's access token, the developer token and the login customer
    // id (the given one, else the grant's): the answer's object for 200 and 201, else the
    // failure its status stands for. The URL is checked before anything is sent; nothing is
    // retried. The answer comes on `context`'s thread, never once it is gone.
    void request(const QString& url, const QByteArray& method, const std::optional<QJsonObject>& body,
                 const std::optional<QString>& loginCustomerID, QObject* context, Reply done) const;

    // What `request` needs, held by value so a request that follows another does not
    // depend on the plugin still being there.
    struct Sender {
        std::shared_ptr<GoogleAdsAccessTokenProviding> tokens;
        std::shared_ptr<PluginHTTPTransport> transport;
        PluginPinnedHTTP::Policy policy;

        void request(const QString& url, const QByteArray& method, const std::optional<QJsonObject>& body,
                     const std::optional<QString>& loginCustomerID, QObject* context, Reply done) const;

        // The same request, answered with the raw response of any status, for callers that
        // word failed statuses their own way.
        using RawReply = std::function<void(Expected<PinnedHttpResponse, PluginGatewayError>)>;
        void send(const QString& url, const QByteArray& method, const std::optional<QJsonObject>& body,
                  const std::optional<QString>& loginCustomerID, QObject* context, RawReply done) const;
    };
    Sender sender() const { return {tokens, transport, api.policy}; }

    const std::shared_ptr<GoogleAdsAccessTokenProviding> tokens;
    const std::shared_ptr<PluginHTTPTransport> transport;
    const GoogleAdsAPI api;

private:
    using Result = Expected<QJsonObject, PluginGatewayError>;
    using Finish = std::function<void(Result)>;
    void listCustomers(const QJsonObject& arguments, QObject* context, Finish done) const;
    void search(const QJsonObject& arguments, QObject* context, Finish done) const;
    void getCampaigns(const QJsonObject& arguments, QObject* context, Finish done) const;
    void createCampaign(const QJsonObject& arguments, QObject* context, Finish done) const;
    void setStatus(const QJsonObject& arguments, QObject* context, Finish done) const;
    void updateBudget(const QJsonObject& arguments, QObject* context, Finish done) const;
    void createAdGroup(const QJsonObject& arguments, QObject* context, Finish done) const;
    void createAd(const QJsonObject& arguments, QObject* context, Finish done) const;
    void runSearch(const QString& customerID, const QString& query, const std::optional<QString>& pageToken,
                   const std::optional<QString>& loginCustomerID, QObject* context, Finish done) const;
};

} // namespace qv
