#include "plugins/ToolArgumentSummary.h"

#include "plugins/PluginID.h"
#include "plugins/PluginToolPolicies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <cmath>

namespace qv {

namespace {

using PluginSummary = std::optional<QString> (*)(const QJsonValue&);

constexpr const char* kAdKeys[] = {
    "accountId", "account_id", "ad_account_id", "customerId", "customer_id", "loginCustomerId",
    "login_customer_id", "campaignId", "campaign_id", "adSetId", "adset_id", "ad_set_id",
    "adGroupId", "adgroup_id", "ad_group_id", "adId", "ad_id", "budget", "daily_budget",
    "lifetime_budget", "daily_budget_cents", "amount_micros", "amountMicros", "currency",
    "status", "bid_amount", "bidAmount", "bid_strategy",
};

constexpr const char* kCommonKeys[] = {
    "query", "keyword", "keywords", "channelId", "channelIds", "count", "limit", "prompt",
    "model", "endpoint_id", "resolution", "duration", "aspect_ratio", "aspectRatio", "videoId",
    "title", "privacyStatus", "parentId", "accountId", "account_id", "customerId",
    "customer_id", "campaignId", "campaign_id", "budget", "amount_micros", "currency", "status",
};

// The plugin's own summary; none for the plugins that go straight to the common summary.
PluginSummary ownSummary(PluginID id)
{
    switch (id) {
    case PluginID::apollo: return apolloArgumentSummary;
    case PluginID::vidiq: return vidIQArgumentSummary;
    case PluginID::fal: return falArgumentSummary;
    case PluginID::github: return gitHubArgumentSummary;
    case PluginID::linear: return linearArgumentSummary;
    case PluginID::stripe: return stripeArgumentSummary;
    case PluginID::revenuecat: return revenueCatArgumentSummary;
    case PluginID::cloudflare: return cloudflareArgumentSummary;
    case PluginID::gmail: return gmailApprovalSummary;
    case PluginID::supabase: return supabaseArgumentSummary;
    case PluginID::vercel: return vercelArgumentSummary;
    case PluginID::shopify: return shopifyApprovalSummary;
    case PluginID::slack: return slackApprovalSummary;
    case PluginID::notion: return notionArgumentSummary;
    case PluginID::sentry: return sentryArgumentSummary;
    case PluginID::resend: return resendArgumentSummary;
    case PluginID::blender: return blenderApprovalSummary;
    case PluginID::unreal: return unrealArgumentSummary;
    case PluginID::unity: return unityArgumentSummary;
    case PluginID::quickbooks: return quickBooksApprovalSummary;
    case PluginID::googleads: return googleAdsApprovalSummary;
    case PluginID::x:
    case PluginID::higgsfield:
    case PluginID::youtube:
    case PluginID::metaads:
        return nullptr;
    }
    return nullptr;
}

QString entry(const char* key, const QString& value)
{
    return QLatin1String(key) + QStringLiteral(": ") + value;
}

} // namespace

QString firstGraphemes(const QString& text, int limit)
{
    // Each cluster takes at least one UTF-16 unit, so a short text cannot need cutting.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int clusters = 0; clusters < limit; ++clusters) {
        if (finder.toNextBoundary() < 0)
            return text;
    }
    return text.left(finder.position());
}

std::optional<QString> argumentNumberText(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    // Whole numbers that fit 64 bits print as integers, exactly as the parser kept them.
    constexpr qint64 kNotIntegral = std::numeric_limits<qint64>::min();
    if (const qint64 integer = value.toInteger(kNotIntegral); integer != kNotIntegral)
        return QString::number(integer);
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

std::optional<QString> summarizeAdArguments(const QJsonObject& arguments)
{
    QStringList entries;
    for (const char* key : kAdKeys) {
        const QJsonValue value = arguments.value(QLatin1String(key));
        if (value.isString()) {
            if (!value.toString().isEmpty())
                entries.append(entry(key, firstGraphemes(value.toString(), kArgumentSummaryValueLimit)));
        } else if (const std::optional<QString> number = argumentNumberText(value)) {
            entries.append(entry(key, *number));
        }
    }
    if (entries.isEmpty())
        return std::nullopt;
    return entries.join(kArgumentSummarySeparator);
}

std::optional<QString> argumentSummaryEntry(const QString& key, const QJsonObject& arguments)
{
    const auto found = arguments.constFind(key);
    if (found == arguments.constEnd())
        return std::nullopt;
    const QJsonValue value = found.value();
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isArray())
        text = QString::number(value.toArray().size()) + QStringLiteral(" values");
    else if (const std::optional<QString> number = argumentNumberText(value))
        text = *number;
    else
        return std::nullopt;
    return key + QStringLiteral(": ") + firstGraphemes(text, kArgumentSummaryValueLimit);
}

QString summarizeCommonArguments(const QString& detail, const QJsonObject& arguments)
{
    QStringList parts{detail};
    for (const char* key : kCommonKeys) {
        if (const std::optional<QString> entry = argumentSummaryEntry(QLatin1String(key), arguments))
            parts.append(*entry);
    }
    return parts.join(kArgumentSummarySeparator);
}

QString summarizeToolArguments(const QString& detail, const QString& pluginID, const std::optional<QJsonObject>& arguments)
{
    if (!arguments)
        return detail;
    const std::optional<PluginID> id = pluginIDFromRawValue(pluginID);
    std::optional<QString> summary;
    if (id == PluginID::metaads)
        summary = summarizeAdArguments(*arguments);
    else if (id)
        if (const PluginSummary own = ownSummary(*id))
            summary = own(QJsonValue(*arguments));
    if (summary)
        return detail + kArgumentSummarySeparator + *summary;
    return summarizeCommonArguments(detail, *arguments);
}

std::optional<QString> fullToolArgumentsText(const std::optional<QJsonObject>& arguments)
{
    if (!arguments)
        return std::nullopt;
    return QString::fromUtf8(QJsonDocument(*arguments).toJson(QJsonDocument::Indented)).trimmed();
}

} // namespace qv
