/*
 * Sorts RevenueCat tool names into blocked, read, write or unknown, and words the refusal, the
 * approval note and the argument summary that go with them. Names are first brought to a
 * hyphenated form, because the tool tables are spelled that way. The blocked test comes before the
 * read and write tests, so a name that fits several tables gets the strictest outcome. Key
 * prefixes are taken from the shared endpoint settings once, on first use, and kept from then on.
 */
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginToolNames.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/ToolPolicyFrame.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <array>

// RevenueCat: in-app subscriptions. Catalogue and paywall work is approved call by call;
// anything that hands out entitlements, refunds, deletes customers, rewires webhooks or
// submits to the stores is never relayed. The policy reads the tool name only.

namespace qv {

using namespace Qt::StringLiterals;
using namespace toolpolicy;

namespace {

constexpr std::array kBlockedTools = {
    "grant-customer-entitlement"_L1, "create-webhook-integration"_L1, "update-webhook-integration"_L1,
    "delete-webhook-integration"_L1, "submit-products-to-store"_L1,
};
// Looked for anywhere in the name, so relatives of the exact names are caught as well:
// "list-refund-requests" is blocked by "refund" although it begins like a read.
constexpr std::array kBlockedWords = {
    "grant-customer-entitlement"_L1, "promotional-entitlement"_L1, "refund"_L1, "revoke"_L1, "delete-customer"_L1,
    "delete-subscriber"_L1, "create-webhook"_L1, "update-webhook"_L1, "delete-webhook"_L1, "submit-products-to-store"_L1,
};
// Matched as whole names and ahead of the guard words, so a name added here counts as a read even
// if it contains a word such as "update", unless the blocked test has stopped it.
constexpr std::array kProvenReads = {
    "list-projects"_L1, "list-apps"_L1, "get-app"_L1, "list-products"_L1, "get-product"_L1,
    "get-product-store-state"_L1, "get-product-store-state-operation"_L1, "list-entitlements"_L1, "get-entitlement"_L1,
    "get-products-from-entitlement"_L1, "list-offerings"_L1, "get-offering"_L1, "get-offering-prices"_L1,
    "list-packages"_L1, "list-paywalls"_L1, "get-paywall"_L1, "get-paywall-ai-task"_L1, "list-customers"_L1,
    "get-customer"_L1, "get-customer-center-config"_L1, "list-subscriptions"_L1, "get-subscription"_L1,
    "list-purchases"_L1, "list-customer-events"_L1, "list-virtual-currencies"_L1, "get-virtual-currency"_L1,
    "list-virtual-currencies-balances"_L1, "get-chart-data"_L1, "get-chart-options-schema"_L1,
    "get-overview-metrics"_L1, "get-revenue-metric"_L1, "get-benchmarks"_L1, "list-experiments"_L1,
    "get-experiment"_L1, "get-experiment-results"_L1, "list-audiences"_L1, "get-audience"_L1,
    "get-audience-filter-options"_L1, "list-targeting-rules"_L1, "get-targeting-rule"_L1, "get-project-ui-config"_L1,
    "list-audit-logs"_L1, "list-collaborators"_L1, "list-sdk-versions"_L1, "list-sdk-feature-gates"_L1,
    "list-app-public-api-keys"_L1, "get-account-billing"_L1, "list-account-billing-invoices"_L1,
    "get-webhook-integration"_L1, "list-webhook-integrations"_L1, "render-paywall-screenshot"_L1,
};
constexpr std::array kReadPrefixes = {"list-"_L1, "get-"_L1, "render-"_L1};
// Keeps a read prefix from being enough for an unlisted name. "list-archived-offerings" contains
// "archive", so it is not taken as a read; it has no write prefix either and ends as unknown.
constexpr std::array kReadGuardWords = {"create"_L1, "update"_L1, "delete"_L1, "archive"_L1, "unarchive"_L1, "attach"_L1,
                                        "detach"_L1, "publish"_L1, "grant"_L1, "assign"_L1, "submit"_L1};
constexpr std::array kWriteTools = {
    "create-app"_L1, "update-app"_L1, "create-project"_L1, "update-project-ui-config"_L1, "validate-app-credentials"_L1,
    "create-product"_L1, "update-product"_L1, "archive-product"_L1, "unarchive-product"_L1, "create-product-prices"_L1,
    "equalize-subscription-prices"_L1, "set-product-store-state"_L1, "upload-product-store-state-screenshot"_L1,
    "create-entitlement"_L1, "update-entitlement"_L1, "archive-entitlement"_L1, "unarchive-entitlement"_L1,
    "attach-products-to-entitlement"_L1, "detach-products-from-entitlement"_L1, "create-offering"_L1,
    "update-offering"_L1, "archive-offering"_L1, "unarchive-offering"_L1, "create-packages"_L1,
    "attach-products-to-package"_L1, "detach-products-from-package"_L1, "delete-package-from-offering"_L1,
    "create-audience"_L1, "update-audience"_L1, "duplicate-paywall"_L1, "publish-paywall"_L1, "unpublish-paywall"_L1,
    "create-paywall-ai"_L1, "edit-paywall-ai"_L1, "assign-customer-offering"_L1, "create-virtual-currency"_L1,
    "update-virtual-currency"_L1, "archive-virtual-currency"_L1, "unarchive-virtual-currency"_L1,
};
// "delete-" stands here for calls such as "delete-package-from-offering". "delete-customer" fits
// it too, and is held back by the blocked test having run earlier.
constexpr std::array kWritePrefixes = {
    "create-"_L1, "update-"_L1, "archive-"_L1, "unarchive-"_L1, "attach-"_L1, "detach-"_L1, "delete-"_L1, "publish-"_L1,
    "unpublish-"_L1, "assign-"_L1, "set-"_L1, "equalize-"_L1, "validate-"_L1, "duplicate-"_L1, "edit-"_L1, "upload-"_L1,
};
constexpr std::array kSummaryKeys = {
    "project_id"_L1, "projectId"_L1, "app_id"_L1, "appId"_L1, "product_id"_L1, "productId"_L1, "entitlement_id"_L1,
    "entitlementId"_L1, "offering_id"_L1, "offeringId"_L1, "customer_id"_L1, "customerId"_L1, "paywall_id"_L1,
    "paywallId"_L1, "id"_L1, "lookup_key"_L1, "lookupKey"_L1, "display_name"_L1, "displayName"_L1, "name"_L1,
};
// The settings naming the prefixes of the public SDK keys of the Apple, Google and Amazon
// stores, of Stripe, of web billing and of the test store.
constexpr std::array kPublicKeyPrefixSettings = {"appleKeyPrefix"_L1, "googleKeyPrefix"_L1, "amazonKeyPrefix"_L1,
                                                 "stripeKeyPrefix"_L1, "webBillingKeyPrefix"_L1, "testStoreKeyPrefix"_L1};

const QSet<QString>& provenReads()
{
    static const QSet<QString> set = wordSet(kProvenReads);
    return set;
}

const QSet<QString>& writeTools()
{
    static const QSet<QString> set = wordSet(kWriteTools);
    return set;
}

// Expects a name that has been through normaliseRevenueCatToolName: "delete_customer" with its
// underscore would match none of the hyphenated entries.
bool isBlocked(QStringView name)
{
    return equalsAny(name, kBlockedTools) || containsAny(name, kBlockedWords);
}

// True for some blocked names too, "create-webhook-integration" among them, so callers have to ask
// isBlocked first.
bool isWrite(const QString& name)
{
    return writeTools().contains(name) || startsWithAny(name, kWritePrefixes);
}

// A setting without a value is left out, so the list can be shorter than the one passed in, or
// empty. Pass lowered as true just when the text to compare is lowered as well.
QStringList keyPrefixes(std::span<const QLatin1String> settings, bool lowered)
{
    QStringList list;
    for (QLatin1String setting : settings) {
        if (const auto prefix = PluginEndpointSettings::shared().keyCheckText(PluginID::revenuecat, QString(setting)))
            list.append(lowered ? prefix->toLower() : *prefix);
    }
    return list;
}

// A secret key, or an Apple or Google public key, pasted into a field stays off the card.
std::optional<QString> cardText(const QJsonValue& value)
{
    static const QStringList hidden = keyPrefixes(std::array{"secretKeyPrefix"_L1, "appleKeyPrefix"_L1, "googleKeyPrefix"_L1}, false);
    // Trimming comes before the prefix test, or a leading space would hide a pasted key. A value
    // that is not a string goes to argumentNumberText.
    std::optional<QString> text = value.isString() ? std::optional<QString>(value.toString().trimmed()) : argumentNumberText(value);
    if (!text || text->isEmpty()
        || std::any_of(hidden.begin(), hidden.end(), [&](const QString& prefix) { return text->startsWith(prefix); }))
        return std::nullopt;
    return text;
}

} // namespace

QString normaliseRevenueCatToolName(const QString& toolName)
{
    // Prefixes come off the name as it arrived, before underscores turn into hyphens:
    // "grant_customer_entitlement" becomes "grant-customer-entitlement".
    return withoutPluginPrefixes(u"revenuecat"_s, toolName).replace(u'_', u'-');
}

// Does not test whether the name is blocked; it words the reason for one that is. The first match
// wins, and a name such as "refund-purchase" falls through to the general sentence.
QString revenueCatBlockedReason(const QString& name)
{
    if (name.contains("grant"_L1) || name.contains("promotional"_L1))
        return u"Promotional entitlement grants are blocked in this plugin."_s;
    if (name.contains("webhook"_L1))
        return u"Creating or changing RevenueCat webhooks is blocked in this plugin."_s;
    if (name.contains("submit-products"_L1))
        return u"Submitting products to the App Store or Play Console is blocked in this plugin."_s;
    return u"Refunds, revokes, promotional grants, customer deletes, webhook changes, and store submissions are blocked in this plugin."_s;
}

PluginToolRisk classifyRevenueCatTool(const QString& toolName)
{
    const QString name = normaliseRevenueCatToolName(toolName);
    if (isBlocked(name))
        return PluginToolRisk::blocked(revenueCatBlockedReason(name));
    if (provenReads().contains(name))
        return PluginToolRisk::safeRead();
    if (startsWithAny(name, kReadPrefixes) && !containsAny(name, kReadGuardWords))
        return PluginToolRisk::safeRead();
    if (isWrite(name))
        return PluginToolRisk::externalWrite(
            u"Creates or updates RevenueCat catalog, paywalls, or audiences; Quorvantel will ask before this runs."_s);
    // Reached by names that no table or prefix covers, such as "export-customers", as well as by
    // read-like names that a guard word held back.
    return PluginToolRisk::unknown(u"RevenueCat has not classified this action as a proven no-cost read."_s);
}

// No note means either a read or an unknown tool, so it is no proof of a read. Write prefixes and
// read prefixes do not overlap, so testing isWrite alone agrees with classifyRevenueCatTool.
std::optional<QString> revenueCatToolNote(const QString& toolName)
{
    const QString name = normaliseRevenueCatToolName(toolName);
    if (isBlocked(name))
        return revenueCatBlockedReason(name);
    if (isWrite(name))
        return u"Quorvantel will pause this call and ask the builder to approve it."_s;
    return std::nullopt;
}

// Both sides are lowered, so the case of the pasted key does not matter here, unlike in cardText.
// If no prefix is configured the answer is false.
bool isRevenueCatPublicSDKKey(const QString& key)
{
    static const QStringList prefixes = keyPrefixes(kPublicKeyPrefixSettings, true);
    const QString lower = key.toLower();
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) { return lower.startsWith(prefix); });
}

std::optional<QString> revenueCatArgumentSummary(const QJsonValue& arguments)
{
    return argumentSummary(arguments, kSummaryKeys, cardText);
}

} // namespace qv
