/*
 * Sorts a Stripe tool call into a risk verdict, and produces the note and the argument summary
 * that go with it. The tool name is first reduced to its form without plugin prefixes, then the
 * arguments are flattened into one searchable text plus at most one HTTP method. The classifier
 * runs ordered rules over name, text and method, and the first match decides: conflicting methods,
 * then reads, then refusals, then writes that need approval, then unknown. That order carries
 * meaning, since a later rule relies on the earlier ones having already returned. Nothing is kept
 * between calls except lookup tables and key prefixes built on first use.
 */
#include "plugins/vendors/StripeToolPolicy.h"

#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginToolNames.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/StripeKeys.h"
#include "plugins/vendors/ToolPolicyFrame.h"

#include <QJsonArray>

#include <array>
#include <utility>
#include <vector>

// Stripe's hosted server offers named tools and generic API tools whose arguments carry
// the method and path of any request. Money movement is refused whichever way it is asked
// for; catalogue writes wait for the builder; the rest is unknown until proven.

namespace qv {

using namespace Qt::StringLiterals;
using namespace toolpolicy;

namespace {

// Shared by three refusals: the exact tool names, the invoice rule and the text patterns.
const QString kMoney = u"Charges, refunds, payouts, transfers, capturing checkout, subscriptions that bill, issuing, and other money movement are blocked in this plugin."_s;

const QString kConflictingMethods = u"This Stripe request names more than one HTTP method, so what it does cannot be inspected; Quorvantel refused it."_s;

// Compared with lower-cased argument keys, so entries must be lower case; "httpmethod" is what
// catches "httpMethod".
constexpr std::array kRequestKeys = {
    "method"_L1, "http_method"_L1, "httpmethod"_L1, "verb"_L1, "path"_L1, "url"_L1, "endpoint"_L1, "operation"_L1, "sdk_method"_L1,
    "api_method"_L1, "resource"_L1, "name"_L1, "op"_L1, "request_method"_L1, "request_path"_L1, "stripe_method"_L1, "api"_L1, "http"_L1,
};
// Must stay a subset of kRequestKeys, because a key is tested against this list only after it has
// matched that one.
constexpr std::array kMethodKeys = {"method"_L1, "http_method"_L1, "httpmethod"_L1, "verb"_L1, "request_method"_L1};
// Includes "get", unlike kChangingMethods, so that a GET beside a POST counts as a disagreement.
constexpr std::array kHTTPMethods = {"get"_L1, "post"_L1, "put"_L1, "patch"_L1, "delete"_L1};
constexpr std::array kChangingMethods = {"post"_L1, "put"_L1, "patch"_L1, "delete"_L1};

// Exact names. Several, such as "stripe_api_search", have no read prefix, suffix or infix and
// would not pass looksLikeRead.
constexpr std::array kProvenReads = {
    "stripe_api_search"_L1, "stripe_api_details"_L1, "stripe_api_read"_L1, "get_stripe_account_info"_L1, "get_balance_summary"_L1,
    "search_stripe_documentation"_L1, "stripe_implementation_planner"_L1,
};
constexpr std::array kReadPrefixes = {"list_"_L1, "retrieve_"_L1, "get_"_L1, "search_"_L1};
constexpr std::array kReadSuffixes = {"_list"_L1, "_retrieve"_L1};
constexpr std::array kReadInfixes = {"_list_"_L1, "_retrieve_"_L1};
// Narrower than kWriteWords: only "send_invoice" is listed here, not every "send".
constexpr std::array kReadBlockingWords = {
    "create"_L1, "update"_L1, "delete"_L1, "cancel"_L1, "capture"_L1, "confirm"_L1, "pay"_L1, "finalize"_L1, "void"_L1, "expire"_L1, "send_invoice"_L1,
};
constexpr std::array kWriteWords = {
    "create"_L1, "update"_L1, "delete"_L1, "cancel"_L1, "capture"_L1, "confirm"_L1, "pay"_L1, "finalize"_L1, "void"_L1, "expire"_L1, "send"_L1,
};
// Refused by name alone, so these need no arguments to be blocked.
constexpr std::array kMoneyTools = {
    "create_refund"_L1, "create_charge"_L1, "create_payout"_L1, "create_transfer"_L1, "create_payment_intent"_L1,
    "confirm_payment_intent"_L1, "capture_payment_intent"_L1, "cancel_payment_intent"_L1, "capture_charge"_L1, "confirm_charge"_L1,
    "create_checkout_session"_L1, "expire_checkout_session"_L1, "create_payment_link"_L1, "create_subscription"_L1,
    "cancel_subscription"_L1, "update_subscription"_L1, "create_billing_portal_session"_L1, "create_portal_session"_L1,
    "delete_customer"_L1, "create_issuing_card"_L1, "create_card"_L1, "pay_invoice"_L1, "finalize_invoice"_L1, "send_invoice"_L1,
    "void_invoice"_L1, "create_topup"_L1, "create_application_fee"_L1, "create_credit_note"_L1, "create_outbound_payment"_L1,
    "create_outbound_transfer"_L1, "create_inbound_transfer"_L1,
};
// Mixes path pieces with operation names, because a generic request may describe the same action
// as "/refunds" in a path or as "create_refund" in an operation.
constexpr std::array kMoneyPatterns = {
    "/refunds"_L1, "create_refund"_L1, "/charges"_L1, "create_charge"_L1, "/payment_intents"_L1, "payment_intent"_L1, "/payouts"_L1,
    "create_payout"_L1, "/transfers"_L1, "create_transfer"_L1, "checkout/sessions"_L1, "checkout_session"_L1, "create_checkout"_L1,
    "/payment_links"_L1, "payment_link"_L1, "/subscriptions"_L1, "create_subscription"_L1, "cancel_subscription"_L1,
    "billing_portal"_L1, "customer_portal"_L1, "issuing/cards"_L1, "issuing/cardholders"_L1, "delete_customer"_L1,
    "/application_fees"_L1, "/topups"_L1, "/credit_notes"_L1, "outbound_payment"_L1, "outbound_transfer"_L1, "inbound_transfer"_L1,
    "setup_intents"_L1, "/setup_intents"_L1,
};
constexpr std::array kInvoiceMoneyWords = {"finalize"_L1, "/pay"_L1, "pay_invoice"_L1, "send_invoice"_L1, "void"_L1, "collect"_L1};
// These names ask for approval whatever their method, but only after the refusal rules have let
// the call through.
constexpr std::array kCatalogTools = {
    "create_customer"_L1, "update_customer"_L1, "create_product"_L1, "update_product"_L1, "create_price"_L1, "update_price"_L1,
    "create_coupon"_L1, "update_coupon"_L1, "delete_coupon"_L1, "create_promotion_code"_L1, "update_promotion_code"_L1,
    "create_invoice"_L1, "update_invoice"_L1, "create_invoice_item"_L1, "update_invoice_item"_L1, "create_webhook_endpoint"_L1,
    "update_webhook_endpoint"_L1, "create_tax_registration"_L1, "update_tax_settings"_L1, "mark_invoice_uncollectible"_L1,
};
constexpr std::array kCatalogPaths = {
    "/products"_L1, "/prices"_L1, "/coupons"_L1, "/promotion_codes"_L1, "/invoiceitems"_L1, "/invoices"_L1, "/webhook_endpoints"_L1,
    "/tax/registrations"_L1, "/tax/settings"_L1,
};
// Looked for in the tool name only, not in argument values.
constexpr std::array kCatalogNameWords = {"customer"_L1, "product"_L1, "price"_L1, "coupon"_L1, "promotion"_L1};
constexpr std::array kSummaryKeys = {
    "method"_L1, "http_method"_L1, "path"_L1, "url"_L1, "operation"_L1, "sdk_method"_L1, "api_method"_L1, "resource"_L1,
    "amount"_L1, "currency"_L1, "customer"_L1, "id"_L1, "mode"_L1, "livemode"_L1,
};

// A string trimmed (none when nothing is left), a number or boolean as its text; nothing
// for null, arrays and objects.
std::optional<QString> valueText(const QJsonValue& value)
{
    if (value.isString()) {
        // Trimming here lets " POST " pass the exact method comparison and keeps leading spaces
        // from hiding a key prefix in the summary.
        QString text = value.toString().trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
    }
    return argumentNumberText(value);
}

// A read-shaped name still fails if it carries a changing word: "get_or_create_customer" starts
// with "get_" but contains "create".
bool looksLikeRead(QStringView name)
{
    const bool readShape = startsWithAny(name, kReadPrefixes) || endsWithAny(name, kReadSuffixes) || containsAny(name, kReadInfixes);
    return readShape && !containsAny(name, kReadBlockingWords);
}

// False when there is no method, so a negated test such as "not GET" also covers requests that
// name none.
bool isMethod(const std::optional<QString>& method, QLatin1String expected) { return method && *method == expected; }

// Any one sign is enough: a generic write tool, a changing method, or a write word in the given
// text. Callers choose whether that text is the bare name or the whole request.
bool isWrite(QStringView text, const std::optional<QString>& method)
{
    return text == "stripe_api_write"_L1 || text.contains("api_write"_L1) || (method && equalsAny(*method, kChangingMethods))
        || containsAny(text, kWriteWords);
}

} // namespace

QString normaliseStripeToolName(const QString& toolName)
{
    return withoutPluginPrefixes(u"stripe"_s, toolName);
}

StripeRequest stripeRequest(const QString& normalisedName, const std::optional<QJsonObject>& arguments)
{
    // Without arguments, or without any usable request value, the text stays the bare name and
    // there is no method.
    StripeRequest request{normalisedName, std::nullopt};
    if (!arguments)
        return request;
    QStringList values;
    QSet<QString> methods;
    // Arguments nest as deep as the JSON reader allows, so the walk keeps its own stack.
    // Entries are visited in the object's (sorted) key order, each nested object before the
    // entry that follows it. The request text reads objects only; methods are looked for in
    // arrays too, since a changing method anywhere may be the one a server acts on.
    struct Frame {
        QJsonValue container;
        bool inArray = false; // under an array somewhere above: adds methods, not text
        qsizetype next = 0; // an index: the stack moves its frames, which iterators would not survive
    };
    std::vector<Frame> stack;
    stack.push_back({QJsonValue(*arguments)});
    while (!stack.empty()) {
        // This reference dies when the stack grows, so everything needed from the frame is copied
        // out before the push at the end of the loop.
        Frame& top = stack.back();
        const bool isArray = top.container.isArray();
        const qsizetype size = isArray ? top.container.toArray().size() : top.container.toObject().size();
        if (top.next == size) {
            stack.pop_back();
            continue;
        }
        // Advanced before descending, so the walk resumes at the following entry once the nested
        // container is done.
        const qsizetype index = top.next++;
        const bool inArray = top.inArray || isArray;
        QJsonValue value;
        if (isArray) {
            value = top.container.toArray().at(index);
        } else {
            // Held in a local because the iterator below points into it.
            const QJsonObject object = top.container.toObject();
            const auto entry = object.constBegin() + index;
            const QString key = entry.key().toLower();
            value = entry.value();
            if (equalsAny(key, kRequestKeys)) {
                // An object or array under a request key gives no text here, but is still walked
                // below.
                if (const std::optional<QString> text = valueText(value)) {
                    if (!inArray)
                        values.append(*text);
                    const QString lower = text->toLower();
                    // Only an exact method under a method key counts. "delete" under "operation"
                    // joins the text but sets no method.
                    if (equalsAny(key, kMethodKeys) && equalsAny(lower, kHTTPMethods))
                        methods.insert(lower);
                }
            }
        }
        if (value.isObject() || value.isArray())
            stack.push_back({value, inArray});
    }
    // The set folds repeats, so "POST" and "post" are one method. With two different ones the
    // method stays empty, which is why callers must look at conflictingMethods first.
    if (methods.size() == 1)
        request.method = *methods.cbegin();
    request.conflictingMethods = methods.size() > 1;
    // For "stripe_api_write" with method "POST" and path "/v1/refunds" this gives
    // "stripe_api_write post /v1/refunds". The name leads, so text rules see it too.
    if (!values.isEmpty())
        request.text = (normalisedName + u' ' + values.join(u' ')).toLower();
    return request;
}

PluginToolRisk classifyStripeTool(const QString& toolName, const std::optional<QJsonObject>& arguments)
{
    static const QSet<QString> provenReads = wordSet(kProvenReads);
    static const QSet<QString> moneyTools = wordSet(kMoneyTools);
    static const QSet<QString> catalogTools = wordSet(kCatalogTools);

    const QString name = normaliseStripeToolName(toolName);
    const QStringView n(name);

    // A read handed a changing method anywhere in its arguments is a request like any
    // other and goes through every rule below; without arguments, or with GET, it stays a
    // read.
    std::optional<StripeRequest> request;
    // Walks the arguments at most once, on first need. The references and string views taken from
    // the result below stay valid because the request is never replaced.
    const auto requestOf = [&]() -> const StripeRequest& {
        if (!request)
            request = stripeRequest(name, arguments);
        return *request;
    };
    // Two methods that disagree leave what the call does to whichever key the server reads.
    if (arguments && requestOf().conflictingMethods)
        return PluginToolRisk::blocked(kConflictingMethods);
    // Switches off the read shortcut: "list_customers" with method "DELETE" goes on to the rules
    // below and is blocked as a customer deletion.
    const bool changingCall = arguments && requestOf().method && equalsAny(*requestOf().method, kChangingMethods);
    if (!changingCall && (provenReads.contains(name) || looksLikeRead(n)))
        return PluginToolRisk::safeRead();
    if (moneyTools.contains(name) || n.contains("create_refund"_L1))
        return PluginToolRisk::blocked(kMoney);

    const StripeRequest& r = requestOf();
    const QStringView text(r.text);
    const std::optional<QString>& method = r.method;

    const bool deletesCustomer =
        n.contains("delete_customer"_L1) || ((text.contains("/customers"_L1) || text.contains("customer"_L1)) && isMethod(method, "delete"_L1));
    if (deletesCustomer)
        return PluginToolRisk::blocked(u"Deleting a Stripe customer is blocked in this plugin."_s);

    // All three signs are needed. A POST to "/v1/invoices/in_1/finalize" is refused here, while a
    // plain POST to "/v1/invoices" has no money word and later becomes a catalog write that asks
    // first.
    const bool movesInvoiceMoney = (text.contains("/invoices"_L1) || text.contains("invoice"_L1)) && isWrite(text, method)
        && containsAny(text, kInvoiceMoneyWords);
    if (movesInvoiceMoney)
        return PluginToolRisk::blocked(kMoney);

    // Judged on the tool name and method, not the whole text, so the word "create" in an argument
    // value does not by itself make the call a write.
    const bool nameWrites = isWrite(n, method);
    // An accounts path counts unless the method is GET; a missing method is treated as a write.
    const bool writesAccount = nameWrites
        && (n.contains("update_account"_L1) || n.contains("create_account"_L1) || text.contains("capability"_L1)
            || text.contains("capabilities"_L1)
            || ((text.contains("/accounts"_L1) || text.contains("/v2/core/accounts"_L1)) && !isMethod(method, "get"_L1)));
    if (writesAccount)
        return PluginToolRisk::blocked(u"Stripe account and capability writes are blocked in this plugin."_s);

    // Comes before the catalog rule so that a request matching both is refused: a "/v1/customers"
    // path with operation "create_refund" is blocked, not offered for approval.
    const bool movesMoney =
        nameWrites && (containsAny(text, kMoneyPatterns) || text.contains("capture"_L1) || text.contains("confirm"_L1));
    if (movesMoney)
        return PluginToolRisk::blocked(kMoney);

    // The catalog name words reach tools outside the exact list: "delete_product" contains both
    // "delete" and "product", so it asks for approval.
    const bool writesCatalog = nameWrites
        && (containsAny(text, kCatalogPaths) || (text.contains("/customers"_L1) && !isMethod(method, "delete"_L1))
            || containsAny(n, kCatalogNameWords));
    if (catalogTools.contains(name) || writesCatalog)
        return PluginToolRisk::externalWrite(u"Creates or updates Stripe catalog or customer records; Quorvantel will ask before this runs."_s);

    // What is left is a generic write that matched neither money nor catalog rules. The verdict is
    // unknown either way; only the wording depends on whether there were arguments to inspect.
    if (n == "stripe_api_write"_L1 || n.contains("api_write"_L1)) {
        if (arguments)
            return PluginToolRisk::unknown(u"This Stripe write is not a proven catalog update; Quorvantel will not auto-run it."_s);
        return PluginToolRisk::unknown(u"Generic Stripe writes can move money; Quorvantel will not auto-run them."_s);
    }
    if (n == "stripe_report"_L1)
        return PluginToolRisk::unknown(u"Stripe reports can create runs; this is not a proven read."_s);
    if (n == "send_stripe_mcp_feedback"_L1)
        return PluginToolRisk::unknown(u"Sends feedback to Stripe; not a proven no-cost read."_s);
    return PluginToolRisk::unknown(u"Stripe has not classified this action as a proven no-cost read."_s);
}

// Depends on the name alone, so it can be given before any arguments exist. Names with nothing
// special to say get none.
std::optional<QString> stripeToolNote(const QString& toolName)
{
    const QString name = normaliseStripeToolName(toolName);
    if (name == "create_refund"_L1)
        return u"Blocked. Quorvantel will not refund through this plugin."_s;
    if (name == "stripe_api_write"_L1 || name.contains("api_write"_L1))
        return u"Money-moving writes (charges, refunds, payouts, transfers, capturing checkout, subscriptions that bill, "
               u"issuing, customer delete) are blocked. Catalog creates need builder approval."_s;
    return std::nullopt;
}

std::optional<QString> stripeArgumentSummary(const QJsonValue& arguments, const QStringList& keyKindPrefixes)
{
    // A value that starts with a key prefix is dropped whole rather than masked, whichever summary
    // key it sits under.
    return argumentSummary(arguments, kSummaryKeys, [&](const QJsonValue& value) -> std::optional<QString> {
        std::optional<QString> text = valueText(value);
        // A pasted key never reaches an approval card.
        if (text && std::any_of(keyKindPrefixes.begin(), keyKindPrefixes.end(), [&](const QString& p) { return text->startsWith(p); }))
            return std::nullopt;
        return text;
    });
}

std::optional<QString> stripeArgumentSummary(const QJsonValue& arguments)
{
    // Read once on the first call, so later changes to the endpoint settings do not alter these
    // prefixes.
    static const QStringList prefixes = StripeKeyPrefixes::fromSettings(PluginEndpointSettings::shared()).kindPrefixes();
    return stripeArgumentSummary(arguments, prefixes);
}

} // namespace qv
