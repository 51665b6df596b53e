#pragma once

#include "mcp/MCPTypes.h"
#include "plugins/PluginGatewayError.h"
#include "plugins/PluginPinnedHTTP.h"
#include "plugins/PluginToolPolicies.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qv {

class PluginEndpointSettings;

// The rules every Google Ads tool shares: its names, the URLs, ids and resource names it
// may send, the readers of its arguments, the sentences of its failures and the risk of
// each call. All are pure and may be called from any thread.

// The eight tools, in the order of the tool list.
enum class GoogleAdsTool {
    listCustomers,
    search,
    getCampaigns,
    createCampaign,
    setStatus,
    updateBudget,
    createAdGroup,
    createAd,
};
inline constexpr int kGoogleAdsToolCount = 8;
QString googleAdsToolName(GoogleAdsTool tool);
// An exact comparison with the eight names; anything else is no tool.
std::optional<GoogleAdsTool> googleAdsToolNamed(const QString& name);
// Lower case, with the gateway's prefix and then "googleads__" removed wherever they stand.
QString normalizedGoogleAdsToolName(const QString& name);

// Where the Google Ads REST API lives. Its host is a setting that may carry a port
// ("host:port"): the pinned check allows the host alone, while the base keeps the port.
struct GoogleAdsAPI {
    QString base; // "https://" + authority + "/v25/"; empty when the setting gives no host
    PluginPinnedHTTP::Policy policy; // that host alone, below that base, never plain HTTP

    static GoogleAdsAPI fromAuthority(const QString& authority);
    static GoogleAdsAPI fromSettings(const PluginEndpointSettings& settings);
};
// The application's API, from its endpoint settings, made once on first use.
const GoogleAdsAPI& googleAdsAPI();
QStringList googleAdsAPIHosts();

inline const QString kGoogleAdsURLRefusedText = QStringLiteral("Quorvantel refused to build a Google Ads URL.");
// The base followed by `path`, checked against the API's pinned policy.
Expected<QString, PluginGatewayError> googleAdsURL(const GoogleAdsAPI& api, const QString& path);

// Dashes and white space dropped; at most 12 ASCII digits remain, else none.
std::optional<QString> normalizedCustomerID(const QString& text);
// The ids of a "customers:listAccessibleCustomers" answer, in its order: each text of
// "resourceNames" without "customers/", normalised; anything else is skipped.
QStringList accessibleCustomerIDs(const QJsonObject& answer);
// "customers/..." of letters, digits, "/", "_", "~" and "-", at most 200 characters, with
// no ".." and no "//".
bool isValidResourceName(const QString& text);

// "Google Ads: " and the first 400 characters of the answer's error message, if it has one.
std::optional<QString> googleAdsErrorMessage(const QJsonObject& answer);
PluginGatewayError googleAdsStatusError(int status, const QJsonObject& answer);
// The answer of a 200 or 201: an empty body is an empty object; a body that is not a JSON
// object fails, so a write never reports success with names it did not get.
Expected<QJsonObject, PluginGatewayError> googleAdsSuccessBody(const QByteArray& body);

// The result object as the frame encodes results: compact, sorted, cut at the byte limit.
MCPCallToolResult jsonToolResult(const QJsonObject& result);
// The resource name of the first result of a mutate answer.
std::optional<QString> firstResourceName(const QJsonObject& answer);

// The query ending in " LIMIT n", with n never above `cap`.
QString applyGAQLLimit(const QString& query, int64_t cap);

// Why a tool's arguments cannot be used; the first failing argument only.
struct GoogleAdsToolArgsError {
    enum class Kind { missing, invalid, ambiguous };
    Kind kind = Kind::missing;
    QString name;

    static GoogleAdsToolArgsError missing(QString name) { return {Kind::missing, std::move(name)}; }
    static GoogleAdsToolArgsError invalid(QString name) { return {Kind::invalid, std::move(name)}; }
    static GoogleAdsToolArgsError ambiguous(QString name) { return {Kind::ambiguous, std::move(name)}; }
    QString description() const;
    friend bool operator==(const GoogleAdsToolArgsError&, const GoogleAdsToolArgsError&) = default;
};
template <class T>
using GoogleAdsArgument = Expected<T, GoogleAdsToolArgsError>;

std::optional<QString> stringArgument(const QString& key, const QJsonObject& arguments);
GoogleAdsArgument<QString> googleAdsQueryArgument(const QJsonObject& arguments);
// The daily amount a call states, in micros, and the key it was read from. The spend gate,
// the approval card and the requests all read it here, so the card shows the figure that is
// sent. The keys are "amount_micros", "amountMicros", "budget_micros" and
// "daily_budget_micros"; a value counts when it converts to a whole number. The first one
// that counts must lie in 1...1,000,000,000,000, else `invalid`. A present value that does
// not count beside one that does, or two counting values that differ, is `ambiguous`: which
// one a reader takes would decide the spend. None present: `missing`. Errors name
// "amount_micros".
struct GoogleAdsAmount {
    QString key;
    int64_t micros = 0;
    friend bool operator==(const GoogleAdsAmount&, const GoogleAdsAmount&) = default;
};
GoogleAdsArgument<GoogleAdsAmount> googleAdsAmountArgument(const QJsonObject& arguments);
GoogleAdsArgument<QString> channelTypeArgument(const QJsonObject& arguments);
GoogleAdsArgument<QString> statusArgument(const QJsonObject& arguments);
GoogleAdsArgument<QString> finalURLArgument(const QJsonObject& arguments);
QStringList stringArrayArgument(const QString& key, const QJsonObject& arguments);
GoogleAdsArgument<QString> campaignResourceNameArgument(const QJsonObject& arguments, const QString& customerID);
// The first of "customer_id", "customerId", "account_id", "accountId", normalised.
GoogleAdsArgument<QString> customerIDArgument(const QJsonObject& arguments);
// The first of "login_customer_id", "loginCustomerId", "manager_id", normalised; none when absent.
GoogleAdsArgument<std::optional<QString>> loginCustomerIDArgument(const QJsonObject& arguments);
// "limit", else "pageSize", else `fallback`, held to 1...200.
int64_t rowCapArgument(const QJsonObject& arguments, int64_t fallback);

inline const QString kGoogleAdsBlockedText
    = QStringLiteral("Google Ads Customer Match, conversion uploads, billing, and generic mutates are blocked.");
inline const QString kGoogleAdsCreatesPausedText
    = QStringLiteral("Creates a paused Google Ads object. It does not spend until someone enables it.");
inline const QString kGoogleAdsSpendApprovalText
    = QStringLiteral("Enables a campaign or changes a Google Ads budget. Needs the builder's approval.");
inline const QString kGoogleAdsSpendUnstatedText = QStringLiteral(
    "Going live or changing a budget needs the ad account, entity, and amount on the request so the approval card can show the spend.");
inline const QString kGoogleAdsUnclassifiedText
    = QStringLiteral("Google Ads has not classified this action as a proven no-cost read.");

inline const QString kGoogleAdsAmbiguousAmountText = QStringLiteral(
    "This Google Ads call states its amount more than one way, so the approval card could show another figure than the one "
    "sent. Quorvantel refused it; pass one whole number in amount_micros.");

// classifyGoogleAdsTool and googleAdsApprovalSummary are declared with the other plugins'
// policies (PluginToolPolicies.h). Without an argument object (the catalogue judging a name)
// a status or budget change asks for approval; with one it must state an amount that
// `googleAdsAmountArgument` reads, or it is blocked.

} // namespace qv
