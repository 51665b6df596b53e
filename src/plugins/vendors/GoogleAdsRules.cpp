/*
 * Holds the rules of the Google Ads tools as functions that send nothing: which names exist, how
 * risky a call is, where requests may go, how arguments are read and how answers and errors are
 * worded. Argument readers return either a usable value or an error naming the argument, and
 * normalise on the way, so later steps can build URLs and queries from their results. Risk and
 * approval text read the amount through the same function, so what is judged and what is shown
 * agree. State is limited to tables and settings that are built once and then only read.
 */
#include "plugins/vendors/GoogleAdsRules.h"

#include "base/GraphemeText.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginRESTFrame.h"
#include "plugins/ToolArgumentSummary.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <limits>

namespace qv {

namespace {

// Ordered as the GoogleAdsTool enumerators, since both lookups below cast between position and
// enum value. These strings are also matched exactly, so a changed spelling changes which calls
// are recognised.
constexpr std::array<const char*, kGoogleAdsToolCount> kToolNames = {
    "googleads_list_customers", "googleads_search",         "googleads_get_campaigns", "googleads_create_campaign",
    "googleads_set_status",     "googleads_update_budget", "googleads_create_ad_group", "googleads_create_ad",
};

// At 1 000 000 micros to the currency unit, this is a daily budget of 1,000,000 units.
constexpr int64_t kMaxBudgetMicros = 1'000'000'000'000;
// Counted with GraphemeText, as are the final URL and error detail limits, so a combined character
// counts once. The resource name limit is measured by QString::size, in UTF-16 units.
constexpr qsizetype kMaxQueryCharacters = 4000;
constexpr qsizetype kMaxFinalURLCharacters = 2000;
constexpr qsizetype kMaxResourceNameCharacters = 200;
constexpr qsizetype kErrorDetailCharacters = 400;
constexpr int64_t kMaxRowCap = 200;

// The lenient integer reading of the frame: an integer, a whole number or a string of
// digits; anything else is none.
std::optional<int64_t> convertedInteger(const QJsonObject& arguments, const QString& key)
{
    // The smallest int64 stands for "no value", so a caller sending exactly that number is read as
    // having sent none. It lies far outside the accepted amounts, and a row cap that falls back to
    // its default is no loss.
    constexpr int64_t absent = std::numeric_limits<int64_t>::min();
    const int64_t value = pluginIntegerArgument(arguments, key, absent, absent, std::numeric_limits<int64_t>::max());
    if (value == absent)
        return std::nullopt;
    return value;
}

// Tries the spellings in the order given and returns the first that reads as a string. Later ones
// are not compared with it, unlike the amount, where two differing figures are refused.
std::optional<QString> firstStringArgument(const QJsonObject& arguments, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (auto value = stringArgument(QLatin1String(key), arguments))
            return value;
    }
    return std::nullopt;
}

} // namespace

QString googleAdsToolName(GoogleAdsTool tool)
{
    return QLatin1String(kToolNames[size_t(tool)]);
}

// Exact and case-sensitive, so pass a name that has been through normalizedGoogleAdsToolName.
std::optional<GoogleAdsTool> googleAdsToolNamed(const QString& name)
{
    for (size_t i = 0; i < kToolNames.size(); ++i) {
        if (name == QLatin1String(kToolNames[i]))
            return GoogleAdsTool(i);
    }
    return std::nullopt;
}

// Must leave a normalised name as it is, because callTool normalises first and
// classifyGoogleAdsTool does so again on the result.
QString normalizedGoogleAdsToolName(const QString& name)
{
    static const PluginToolNaming naming{QStringLiteral("googleads"), {QStringLiteral("googleads__")}, {}};
    return normalizedPluginToolName(name, naming);
}

GoogleAdsAPI GoogleAdsAPI::fromAuthority(const QString& authority)
{
    GoogleAdsAPI api;
    const QUrl url(QStringLiteral("https://") + authority + QStringLiteral("/"), QUrl::StrictMode);
    // The path test makes sure the setting is a bare authority. "host/extra" parses to the path
    // "/extra/", and "host?x" swallows the slash into the query and leaves the path empty, so both
    // are turned down, as is user info.
    if (authority.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.path() != QLatin1String("/"))
        return api;
    // Lower-cased because QUrl lower-cases hosts as well; the base, the allowed prefix and the
    // allowed host then agree whatever case the setting uses.
    api.base = QStringLiteral("https://") + authority.toLower() + QStringLiteral("/v25/");
    api.policy.allowedHosts = {url.host()};
    api.policy.allowedPrefixes = {api.base};
    // A port in the setting (a server on this computer in tests) is the one a loopback host may use.
    if (url.port() > 0)
        api.policy.loopbackPort = url.port();
    return api;
}

GoogleAdsAPI GoogleAdsAPI::fromSettings(const PluginEndpointSettings& settings)
{
    return fromAuthority(settings.authorityByRole(PluginID::googleads, QStringLiteral("googleAdsAPI")));
}

const GoogleAdsAPI& googleAdsAPI()
{
    // Read from the settings on first use and kept for the life of the process, so a later change
    // to the setting has no effect here.
    static const GoogleAdsAPI api = GoogleAdsAPI::fromSettings(PluginEndpointSettings::shared());
    return api;
}

QStringList googleAdsAPIHosts()
{
    return googleAdsAPI().policy.allowedHosts;
}

// `path` is joined straight onto a base ending in a slash, so it must not start with one. The
// policy check here refuses a bad address before a token is fetched; Sender::send repeats it just
// before sending.
Expected<QString, PluginGatewayError> googleAdsURL(const GoogleAdsAPI& api, const QString& path)
{
    const QString text = api.base + path;
    const QUrl url(text, QUrl::StrictMode);
    if (api.base.isEmpty() || !url.isValid())
        return unexpected(PluginGatewayError::denied(kGoogleAdsURLRefusedText));
    if (auto refusal = PluginPinnedHTTP::validate(text, api.policy))
        return unexpected(std::move(*refusal));
    return text;
}

// Drops dashes and white space and then wants 1 to 12 digits: "123-456-7890" gives "1234567890",
// while "12a" and an empty text give none. Since only digits come out, the result can go into a
// URL path or header as it is.
std::optional<QString> normalizedCustomerID(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'-' || c.isSpace())
            continue;
        digits.append(c);
    }
    if (digits.isEmpty() || digits.size() > 12)
        return std::nullopt;
    for (const QChar c : digits) {
        // Compares against '0' to '9' because QChar::isDigit also accepts the digits of other
        // scripts.
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return digits;
}

// Turns "customers/1234567890" into "1234567890", keeping the API's order and any repeats. Entries
// that are not strings or hold no valid id are skipped, and a missing list gives an empty result,
// so one odd entry does not fail the listing.
QStringList accessibleCustomerIDs(const QJsonObject& answer)
{
    QStringList ids;
    for (const QJsonValue& entry : answer.value(QLatin1String("resourceNames")).toArray()) {
        if (!entry.isString())
            continue;
        if (const auto id = normalizedCustomerID(QString(entry.toString()).remove(QStringLiteral("customers/"))))
            ids.append(*id);
    }
    return ids;
}

// Checks the form only: it does not ask whether the resource exists. The tilde is allowed because
// names of ads in a group join two ids with it, as in customers/1/adGroupAds/2~3.
bool isValidResourceName(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxResourceNameCharacters || !text.startsWith(QLatin1String("customers/")))
        return false;
    // A double slash is made of allowed characters, so the loop below would let it pass; it has to
    // be refused here.
    if (text.contains(QLatin1String("..")) || text.contains(QLatin1String("//")))
        return false;
    for (const QChar c : text) {
        if (!c.isLetter() && !c.isDigit() && c != u'/' && c != u'_' && c != u'~' && c != u'-')
            return false;
    }
    return true;
}

// Gives the API's own message, prefixed and shortened, or none if it is missing or empty. None
// lets googleAdsStatusError fall back to its fixed sentence instead of showing a bare prefix.
std::optional<QString> googleAdsErrorMessage(const QJsonObject& answer)
{
    const QJsonValue error = answer.value(QLatin1String("error"));
    if (!error.isObject())
        return std::nullopt;
    const QJsonValue message = error.toObject().value(QLatin1String("message"));
    if (!message.isString() || message.toString().isEmpty())
        return std::nullopt;
    return QStringLiteral("Google Ads: ") + GraphemeText::prefix(message.toString(), kErrorDetailCharacters);
}

// Denied means the request itself was turned down, unavailable that the service or sign-in is at
// fault. A 404 without a message gives denied with "Google Ads rejected this request.", a 500
// gives unavailable with "Google Ads returned HTTP 500."
PluginGatewayError googleAdsStatusError(int status, const QJsonObject& answer)
{
    const std::optional<QString> detail = googleAdsErrorMessage(answer);
    // 429, 403 and 401 have sentences of their own and must come before the 400 to 499 range,
    // which would otherwise take them. For 429 and 401 the API's message is left out in favour of
    // what the user can do.
    if (status == 429)
        return PluginGatewayError::unavailable(QStringLiteral("Google Ads is rate-limiting this computer. Try again shortly."));
    if (status == 403)
        return PluginGatewayError::denied(detail.value_or(QStringLiteral(
            "Google Ads refused this action for the connected account. Check the developer token's access level.")));
    if (status == 401)
        return PluginGatewayError::unavailable(QStringLiteral("Reconnect Google Ads on the Plugins screen."));
    if (status >= 400 && status <= 499)
        return PluginGatewayError::denied(detail.value_or(QStringLiteral("Google Ads rejected this request.")));
    return PluginGatewayError::unavailable(detail.value_or(QStringLiteral("Google Ads returned HTTP %1.").arg(status)));
}

Expected<QJsonObject, PluginGatewayError> googleAdsSuccessBody(const QByteArray& body)
{
    // The frame tells "not JSON" from "not an object"; Google Ads has one sentence for both.
    auto object = pluginSuccessBody(body, QStringLiteral("Google Ads"));
    if (!object)
        return unexpected(PluginGatewayError::unavailable(QStringLiteral("Google Ads returned a malformed payload.")));
    return object;
}

MCPCallToolResult jsonToolResult(const QJsonObject& result)
{
    return MCPCallToolResult::text(pluginResultText(result));
}

// Looks at the first result only. If that has no usable name the answer is none, even when a later
// entry has one.
std::optional<QString> firstResourceName(const QJsonObject& answer)
{
    const QJsonValue results = answer.value(QLatin1String("results"));
    if (!results.isArray() || results.toArray().isEmpty())
        return std::nullopt;
    const QJsonValue first = results.toArray().first();
    if (!first.isObject())
        return std::nullopt;
    const QJsonValue name = first.toObject().value(QLatin1String("resourceName"));
    if (!name.isString() || name.toString().isEmpty())
        return std::nullopt;
    return name.toString();
}

// Makes sure the query ends in one LIMIT no higher than `cap`. With a cap of 25, a query without
// one gets " LIMIT 25", "limit 100" is rewritten to LIMIT 25 and "LIMIT 10" keeps its 10.
QString applyGAQLLimit(const QString& query, int64_t cap)
{
    // Anchored to the very end with \z, so only a closing LIMIT clause is replaced and the same
    // word earlier in the query is left alone.
    static const QRegularExpression limit(QStringLiteral("\\s+LIMIT\\s+[0-9]+\\s*\\z"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = limit.match(query);
    if (!match.hasMatch())
        return query + QStringLiteral(" LIMIT ") + QString::number(cap);
    QString digits;
    // The matched text holds no digits but the number itself, so collecting them is enough to read
    // it.
    for (const QChar c : match.capturedView())
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    bool ok = false;
    const qlonglong given = digits.toLongLong(&ok);
    // A number too long for 64 bits fails to convert and is replaced by the cap, which is where
    // the minimum would have ended anyway.
    const int64_t kept = ok ? std::min<int64_t>(cap, given) : cap;
    return query.left(match.capturedStart()) + QStringLiteral(" LIMIT ") + QString::number(kept);
}

QString GoogleAdsToolArgsError::description() const
{
    switch (kind) {
    case Kind::missing:
        return QStringLiteral("Google Ads tool is missing ") + name + QStringLiteral(".");
    case Kind::invalid:
        break;
    case Kind::ambiguous:
        return QStringLiteral("Google Ads tool received more than one ") + name + QStringLiteral(".");
    }
    return QStringLiteral("Google Ads tool received an invalid ") + name + QStringLiteral(".");
}

std::optional<QString> stringArgument(const QString& key, const QJsonObject& arguments)
{
    return pluginStringArgument(arguments, key);
}

// Accepts a single SELECT statement and returns it trimmed and on one line, in its original case.
// The length is counted on the text as given, before trimming.
GoogleAdsArgument<QString> googleAdsQueryArgument(const QJsonObject& arguments)
{
    const QString key = QStringLiteral("query");
    const std::optional<QString> query = stringArgument(key, arguments);
    if (!query)
        return unexpected(GoogleAdsToolArgsError::missing(key));
    // A semicolon is refused anywhere, even inside a quoted value, because the text is not parsed.
    if (GraphemeText::count(*query) > kMaxQueryCharacters || query->contains(u';'))
        return unexpected(GoogleAdsToolArgsError::invalid(key));
    QString cleaned = *query;
    // Done before the prefix test so that a query broken after its first word passes:
    // "SELECT\ncampaign.id" becomes "SELECT campaign.id". A tab is not converted, so "SELECT"
    // followed by a tab is refused.
    cleaned.replace(u'\n', u' ');
    cleaned = cleaned.trimmed();
    if (!cleaned.toUpper().startsWith(QLatin1String("SELECT ")))
        return unexpected(GoogleAdsToolArgsError::invalid(key));
    return cleaned;
}

// Reads the daily amount under any of its spellings and insists that they agree. amount_micros
// 5000000 with budget_micros "5000000" gives 5000000 under the key amount_micros; with
// budget_micros 6000000 it is ambiguous. The key is returned too, so the approval card can name
// the argument the agent used.
GoogleAdsArgument<GoogleAdsAmount> googleAdsAmountArgument(const QJsonObject& arguments)
{
    const QString name = QStringLiteral("amount_micros");
    std::optional<GoogleAdsAmount> first;
    bool unreadable = false;
    for (const char* key : {"amount_micros", "amountMicros", "budget_micros", "daily_budget_micros"}) {
        const QString candidate = QLatin1String(key);
        const QJsonValue value = arguments.value(candidate);
        // An explicit null counts as not sent, so it does not make the amount unreadable.
        if (value.isUndefined() || value.isNull())
            continue;
        const std::optional<int64_t> micros = convertedInteger(arguments, candidate);
        if (!micros) {
            unreadable = true;
            continue;
        }
        if (!first)
            first = GoogleAdsAmount{candidate, *micros};
        else if (first->micros != *micros)
            return unexpected(GoogleAdsToolArgsError::ambiguous(name));
    }
    // Tested before `unreadable`, so a lone "abc" is reported as missing. Only an unreadable
    // spelling beside a readable one is ambiguous, because it may have been meant as another
    // figure.
    if (!first)
        return unexpected(GoogleAdsToolArgsError::missing(name));
    if (unreadable)
        return unexpected(GoogleAdsToolArgsError::ambiguous(name));
    if (first->micros < 1 || first->micros > kMaxBudgetMicros)
        return unexpected(GoogleAdsToolArgsError::invalid(name));
    return *first;
}

// Optional: without it the campaign is a SEARCH one. A value in any case is accepted and returned
// in capitals, and other words are an error, not the default.
GoogleAdsArgument<QString> channelTypeArgument(const QJsonObject& arguments)
{
    const std::optional<QString> value = stringArgument(QStringLiteral("channel_type"), arguments);
    if (!value)
        return QStringLiteral("SEARCH");
    const QString upper = value->toUpper();
    if (upper == QLatin1String("SEARCH") || upper == QLatin1String("DISPLAY"))
        return upper;
    return unexpected(GoogleAdsToolArgsError::invalid(QStringLiteral("channel_type")));
}

// Required here, and an unknown word is an error, whereas the campaign listing just drops a filter
// it does not know. A change must not go ahead on a guessed status.
GoogleAdsArgument<QString> statusArgument(const QJsonObject& arguments)
{
    const QString key = QStringLiteral("status");
    const std::optional<QString> value = stringArgument(key, arguments);
    if (!value)
        return unexpected(GoogleAdsToolArgsError::missing(key));
    const QString upper = value->toUpper();
    if (upper == QLatin1String("ENABLED") || upper == QLatin1String("PAUSED"))
        return upper;
    return unexpected(GoogleAdsToolArgsError::invalid(key));
}

// The parsed URL serves only for the checks; the caller's own text is returned, so no re-encoding
// by QUrl changes the landing page.
GoogleAdsArgument<QString> finalURLArgument(const QJsonObject& arguments)
{
    const QString key = QStringLiteral("final_url");
    const std::optional<QString> value = stringArgument(key, arguments);
    if (!value)
        return unexpected(GoogleAdsToolArgsError::missing(key));
    const QUrl url(*value, QUrl::StrictMode);
    if (GraphemeText::count(*value) > kMaxFinalURLCharacters || !url.isValid()
        || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return unexpected(GoogleAdsToolArgsError::invalid(key));
    return *value;
}

// Drops entries that are not strings or are blank after trimming, so [" A ", "", 3] gives just
// "A". Count limits must be applied to this result, not to the array sent. A missing key and an
// empty array look the same to the caller.
QStringList stringArrayArgument(const QString& key, const QJsonObject& arguments)
{
    QStringList out;
    const QJsonValue value = arguments.value(key);
    if (!value.isArray())
        return out;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            continue;
        const QString trimmed = element.toString().trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

// A full resource name takes precedence, and a malformed one is an error even if a usable id is
// there too. Otherwise the name is built: customer 1234567890 and id 987 give
// customers/1234567890/campaigns/987.
GoogleAdsArgument<QString> campaignResourceNameArgument(const QJsonObject& arguments, const QString& customerID)
{
    if (const auto name = stringArgument(QStringLiteral("campaign_resource_name"), arguments)) {
        if (!isValidResourceName(*name))
            return unexpected(GoogleAdsToolArgsError::invalid(QStringLiteral("campaign_resource_name")));
        return *name;
    }
    const std::optional<QString> id = firstStringArgument(arguments, {"campaign_id", "campaignId"});
    if (!id)
        return unexpected(GoogleAdsToolArgsError::missing(QStringLiteral("campaign_id")));
    // Reuses the customer id rule, so a campaign id may also hold dashes or spaces and has 1 to 12
    // digits.
    const std::optional<QString> digits = normalizedCustomerID(*id);
    if (!digits)
        return unexpected(GoogleAdsToolArgsError::invalid(QStringLiteral("campaign_id")));
    return QStringLiteral("customers/") + customerID + QStringLiteral("/campaigns/") + *digits;
}

GoogleAdsArgument<QString> customerIDArgument(const QJsonObject& arguments)
{
    const auto text = firstStringArgument(arguments, {"customer_id", "customerId", "account_id", "accountId"});
    if (!text)
        return unexpected(GoogleAdsToolArgsError::missing(QStringLiteral("customer_id")));
    const auto digits = normalizedCustomerID(*text);
    if (!digits)
        return unexpected(GoogleAdsToolArgsError::invalid(QStringLiteral("customer_id")));
    return *digits;
}

// Has three outcomes: no argument is a success holding an empty optional, which lets Sender::send
// fall back to the grant's login customer; a valid one holds the digits; a malformed one is an
// error rather than being taken for absent.
GoogleAdsArgument<std::optional<QString>> loginCustomerIDArgument(const QJsonObject& arguments)
{
    const auto text = firstStringArgument(arguments, {"login_customer_id", "loginCustomerId", "manager_id"});
    if (!text)
        return std::optional<QString>();
    const auto digits = normalizedCustomerID(*text);
    if (!digits)
        return unexpected(GoogleAdsToolArgsError::invalid(QStringLiteral("login_customer_id")));
    return std::optional<QString>(*digits);
}

// Prefers "limit", then "pageSize", then the tool's fallback, where an unreadable value counts as
// absent. The result lies between 1 and 200: 500 gives 200 and 0 gives 1.
int64_t rowCapArgument(const QJsonObject& arguments, int64_t fallback)
{
    const int64_t cap = convertedInteger(arguments, QStringLiteral("limit"))
                            .value_or(convertedInteger(arguments, QStringLiteral("pageSize")).value_or(fallback));
    return std::clamp<int64_t>(cap, 1, kMaxRowCap);
}

// Judges a call by name and, for the tools that can change spending, by whether it states one
// clear amount. Unknown names are not given the benefit of the doubt, and callTool turns both
// unknown and blocked into a refusal.
PluginToolRisk classifyGoogleAdsTool(const QString& toolName, const std::optional<QJsonObject>& arguments)
{
    const QString name = normalizedGoogleAdsToolName(toolName);
    static const std::array<const char*, 11> kBlockedWords = {
        "customer_match", "customermatch", "offline_user_data", "user_data", "conversion_upload", "conversion_action",
        "purchase",       "billing",       "payment",           "mutate_all", "generic_mutate",
    };
    // Runs before the tool lookup and matches anywhere in the name, so a name containing "billing"
    // is blocked with its own text instead of being called unknown.
    for (const char* word : kBlockedWords) {
        if (name.contains(QLatin1String(word)))
            return PluginToolRisk::blocked(kGoogleAdsBlockedText);
    }
    const std::optional<GoogleAdsTool> tool = googleAdsToolNamed(name);
    if (!tool)
        return PluginToolRisk::unknown(kGoogleAdsUnclassifiedText);
    switch (*tool) {
    case GoogleAdsTool::listCustomers:
    case GoogleAdsTool::search:
    case GoogleAdsTool::getCampaigns:
        return PluginToolRisk::safeRead();
    case GoogleAdsTool::createCampaign:
    case GoogleAdsTool::createAdGroup:
    case GoogleAdsTool::createAd:
        return PluginToolRisk::externalWrite(kGoogleAdsCreatesPausedText);
    // Both can raise what is spent, so they go on to the amount check below. That holds for
    // pausing too: set_status needs the current budget whichever status it sets.
    case GoogleAdsTool::setStatus:
    case GoogleAdsTool::updateBudget:
        break;
    }
    // No argument object at all means the tool is being judged by name alone, so it is classed as
    // a write needing approval. An empty object is different and is blocked below for want of an
    // amount.
    if (!arguments)
        return PluginToolRisk::externalWrite(kGoogleAdsSpendApprovalText);
    const GoogleAdsArgument<GoogleAdsAmount> amount = googleAdsAmountArgument(*arguments);
    if (amount)
        return PluginToolRisk::externalWrite(kGoogleAdsSpendApprovalText);
    // Conflicting figures get a text of their own; a missing or out-of-range amount shares the one
    // for unstated spending.
    if (amount.error().kind == GoogleAdsToolArgsError::Kind::ambiguous)
        return PluginToolRisk::blocked(kGoogleAdsAmbiguousAmountText);
    return PluginToolRisk::blocked(kGoogleAdsSpendUnstatedText);
}

// Builds the line for the approval card in a fixed order: account, target, status, amount. Parts
// without an entry are left out, and with none at all there is no summary.
std::optional<QString> googleAdsApprovalSummary(const QJsonValue& arguments)
{
    if (!arguments.isObject())
        return std::nullopt;
    const QJsonObject object = arguments.toObject();
    QStringList parts;
    const auto add = [&](const QString& key) {
        if (auto entry = argumentSummaryEntry(key, object))
            parts.append(*entry);
    };
    add(QStringLiteral("customer_id"));
    // The campaign, or failing that the budget, that the change touches.
    const QStringList targets = {QStringLiteral("campaign_id"), QStringLiteral("campaign_resource_name"),
                                 QStringLiteral("budget_resource_name")};
    // Stops at the first target found, so a call giving both campaign_id and
    // campaign_resource_name shows just the id.
    for (const QString& key : targets) {
        if (auto entry = argumentSummaryEntry(key, object)) {
            parts.append(*entry);
            break;
        }
    }
    add(QStringLiteral("status"));
    // The figure as the request reads it; nothing checks it with Google Ads before the card
    // shows it.
    if (const GoogleAdsArgument<GoogleAdsAmount> amount = googleAdsAmountArgument(object))
        parts.append(amount->key + QStringLiteral(": ") + QString::number(amount->micros)
                     + QStringLiteral(" (the agent's figure, not checked with Google Ads)"));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(kArgumentSummarySeparator);
}

} // namespace qv
