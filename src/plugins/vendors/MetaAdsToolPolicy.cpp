/*
 * Grades a Meta Ads tool call as blocked, safe read, external write or unknown. The tool name is
 * normalised and then run through an ordered series of rules in which the first match decides.
 * Arguments are optional: without them the grade rests on the name alone, and once present they
 * can turn a spending call from approvable to blocked. The word and key tables feed small
 * predicates for names, statuses and amounts, which the classifier combines. Nothing here keeps
 * state between calls apart from a lookup set built on first use.
 */
#include "plugins/PluginToolPolicies.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/ToolPolicyFrame.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <array>

// Meta Ads. Building paused campaign objects cannot spend and is approved like any write.
// Going live or touching a budget or bid is approved too, and once the arguments are seen
// it must carry the amount, so the approval card can show what will be spent. Audience
// uploads, billing and special-ad-category work are never relayed.

namespace qv {

using namespace Qt::StringLiterals;
using namespace toolpolicy;

namespace {

// Matched as whole names. The delete tool has to be listed because none of the blocked words
// occurs in its name.
constexpr std::array kAudienceTools = {"ads_update_custom_audience_users"_L1, "ads_delete_custom_audience"_L1};
constexpr std::array kBlockedWords = {"custom_audience_users"_L1, "hashed"_L1, "customer_file"_L1, "purchase"_L1,
                                      "billing"_L1, "payment_method"_L1, "housing"_L1, "credit"_L1,
                                      "employment"_L1, "special_ad"_L1};
// Matched as whole names, so a new read tool stays unclassified until it is added here.
constexpr std::array kProvenReads = {
    "ads_get_ad_accounts"_L1, "ads_get_ad_account_pages"_L1, "ads_get_pages_for_business"_L1, "ads_get_user_pages"_L1,
    "ads_get_field_context"_L1, "ads_get_ad_entities"_L1, "ads_get_creatives"_L1, "ads_get_creative_ads"_L1,
    "ads_get_ad_images"_L1, "ads_get_ad_videos"_L1, "ads_get_ad_preview"_L1, "ads_library_search"_L1,
    "ads_get_ig_accounts"_L1, "ads_get_ig_media"_L1, "ads_get_ad_account_custom_audiences"_L1,
    "ads_get_custom_audience"_L1, "ads_get_custom_audience_adsets"_L1,
};
constexpr std::array kSpendTools = {"ads_activate_entity"_L1, "ads_boost_ig_post"_L1};
constexpr std::array kPausedCreates = {"ads_create_campaign"_L1, "ads_create_ad_set"_L1, "ads_create_ad"_L1,
                                       "ads_create_creative"_L1};
constexpr std::array kLiveWords = {"activate"_L1, "boost"_L1, "set_status"_L1, "update_status"_L1};
// "ad" also occurs in the "ads_" prefix, so a name such as "ads_enable_x" counts as going live
// whatever it enables.
constexpr std::array kEnableTargets = {"campaign"_L1, "ad"_L1};
constexpr std::array kBudgetWords = {"budget"_L1, "bid"_L1};
// Looked up with exact case among the top-level arguments only, which is why both spellings of the
// micros key are listed.
constexpr std::array kAmountKeys = {"budget"_L1, "daily_budget"_L1, "lifetime_budget"_L1, "daily_budget_cents"_L1,
                                    "amount_micros"_L1, "amountMicros"_L1};
constexpr std::array kStatusKeys = {"status"_L1, "effective_status"_L1, "campaignStatus"_L1, "status_enum"_L1};
constexpr std::array kLiveStatuses = {"ACTIVE"_L1, "ENABLED"_L1, "CAMPAIGN_STATUS_ENABLED"_L1};
constexpr std::array kLiveStatusEndings = {"_ENABLED"_L1, "_ACTIVE"_L1};

const QString kAudienceReason = u"Meta audience uploads, audience deletes, billing, and special-ad-category campaigns are blocked."_s;
const QString kNeedsAmountReason = u"Going live or changing a budget needs the ad account, entity, and amount on the request so the approval card can show the spend."_s;

const QSet<QString>& provenReads()
{
    static const QSet<QString> set = wordSet(kProvenReads);
    return set;
}

// A positive number or a non-blank string under an amount key. A boolean is no amount: a
// "budget": true would reach the card with no figure on it.
bool statesAmount(const QJsonObject& arguments)
{
    // One usable key is enough: a daily_budget of 0 beside a lifetime_budget of 5000 states an
    // amount. An absent key yields an undefined value, which is neither number nor string and so
    // counts as none.
    return std::any_of(kAmountKeys.begin(), kAmountKeys.end(), [&](QLatin1String key) {
        const QJsonValue value = arguments.value(key);
        if (value.isDouble())
            return value.toDouble() > 0;
        if (value.isString()) {
            const QString text = value.toString();
            return std::any_of(text.begin(), text.end(), [](QChar c) { return c != u' ' && c != u'\t'; });
        }
        return false;
    });
}

// `true` under an amount key asks to change spend without saying by how much.
bool flagsAmount(const QJsonObject& arguments)
{
    return std::any_of(kAmountKeys.begin(), kAmountKeys.end(), [&](QLatin1String key) { return arguments.value(key) == QJsonValue(true); });
}

} // namespace

QString normaliseMetaAdsToolName(const QString& toolName)
{
    // Lowercasing comes first because the prefixes below are written in lower case. The long
    // prefix must go before the short one: removing "metaads__" first would leave
    // "mcp__quorvantel_plugins__" stuck to the name, and no exact match would succeed.
    QString name = toolName.toLower();
    name.remove("mcp__quorvantel_plugins__metaads__"_L1);
    name.remove("metaads__"_L1);
    return name;
}

bool adNameGoesLive(const QString& toolName)
{
    const QString name = toolName.toLower();
    return containsAny(name, kLiveWords) || (name.contains("enable"_L1) && containsAny(name, kEnableTargets));
}

bool adNameChangesBudget(const QString& toolName)
{
    return containsAny(toolName.toLower(), kBudgetWords);
}

bool adStatusIsLive(const QJsonValue& value)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (const std::optional<QString> number = argumentNumberText(value))
        text = *number;
    else
        return false;
    // Brings free spellings to the enum form, so "campaign status enabled" becomes
    // "CAMPAIGN_STATUS_ENABLED". The endings start with an underscore, which keeps "INACTIVE" from
    // passing as live.
    text = text.toUpper().replace(u' ', u'_');
    return equalsAny(text, kLiveStatuses) || endsWithAny(text, kLiveStatusEndings);
}

bool adArgumentsChangeSpend(const std::optional<QJsonObject>& arguments)
{
    // Missing arguments are taken as a spend change, whereas an empty object is not.
    if (!arguments)
        return true;
    // Only the first status key present speaks for the call.
    for (QLatin1String key : kStatusKeys) {
        if (const auto found = arguments->constFind(key); found != arguments->constEnd()) {
            if (adStatusIsLive(found.value()))
                return true;
            // A status that is not live ends only this loop; a paused update can still change
            // spend through the amount and bid checks below.
            break;
        }
    }
    if (statesAmount(*arguments) || flagsAmount(*arguments))
        return true;
    const QStringList keys = arguments->keys();
    return std::any_of(keys.begin(), keys.end(), [](const QString& key) { return key.toLower().contains("bid"_L1); });
}

PluginToolRisk classifyMetaAdsTool(const QString& toolName, const std::optional<QJsonObject>& arguments)
{
    const QString name = normaliseMetaAdsToolName(toolName);
    // Blocking comes first, so no later rule can let such a name through, whatever its arguments.
    if (equalsAny(name, kAudienceTools) || containsAny(name, kBlockedWords))
        return PluginToolRisk::blocked(kAudienceReason);
    if (provenReads().contains(name))
        return PluginToolRisk::safeRead();
    if (equalsAny(name, kSpendTools) || adNameGoesLive(name) || adNameChangesBudget(name)) {
        // With arguments present an amount is required: "ads_activate_entity" with only an entity
        // id is blocked, and with a daily_budget of 500 it goes to approval.
        if (arguments && !statesAmount(*arguments))
            return PluginToolRisk::blocked(kNeedsAmountReason);
        return PluginToolRisk::externalWrite(u"Starts or changes Meta ad spend. Needs the builder's approval."_s);
    }
    if (name == "ads_update_entity"_L1) {
        // Must precede the spend test, which answers true for missing arguments and would lead to
        // dereferencing an empty optional.
        if (!arguments)
            return PluginToolRisk::externalWrite(u"Updates a Meta campaign, ad set, or ad."_s);
        if (!adArgumentsChangeSpend(arguments))
            return PluginToolRisk::externalWrite(u"Updates a paused Meta campaign, ad set, or ad."_s);
        if (statesAmount(*arguments))
            return PluginToolRisk::externalWrite(u"Updates a live Meta campaign, budget, or bid. Needs the builder's approval."_s);
        // Reached when spend would change without a stated figure, such as a status of "ACTIVE"
        // alone or a budget of true.
        return PluginToolRisk::blocked(kNeedsAmountReason);
    }
    if (equalsAny(name, kPausedCreates))
        return PluginToolRisk::externalWrite(u"Creates a paused Meta campaign object. It does not spend until someone activates it."_s);
    if (name.contains("create_custom_audience"_L1) || name.contains("update_custom_audience"_L1))
        return PluginToolRisk::unknown(u"Custom-audience writes are not a proven no-cost read."_s);
    return PluginToolRisk::unknown(u"Meta Ads has not classified this action as a proven no-cost read."_s);
}

} // namespace qv
