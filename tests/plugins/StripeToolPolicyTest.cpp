// Stripe's tool policy: the class of each call by its name and, for the generic API tools,
// by the request its arguments describe; the notes of listed tools; the approval-card
// summary that never shows a key.
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/StripeToolPolicy.h"

#include "ToolPolicyRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace qv {
namespace {

using Kind = PluginToolRisk::Kind;

// Pins how Stripe tool calls are judged and described for approval. One table sends tool names and
// JSON arguments through classifyStripeTool and compares class and reason exactly, so the texts
// below have to change together with the policy's own. Further tests call stripeRequest directly
// to show how the arguments become one searchable text and how the HTTP method is picked from
// them. Tool notes and the approval-card summary have tables of their own. The tests share nothing
// but constants and helpers, so their order does not matter.
const char* const kMoney = "Charges, refunds, payouts, transfers, capturing checkout, subscriptions that bill, issuing, and other money movement are blocked in this plugin.";
// Reason of the external-write rows. It covers more than creating and updating: delete_coupon and
// mark_invoice_uncollectible expect it as well.
const char* const kCatalog = "Creates or updates Stripe catalog or customer records; Quorvantel will ask before this runs.";
// Expected for a DELETE on a customer path and for delete_customer_tax_id; plain delete_customer
// expects kMoney instead.
const char* const kCustomerDelete = "Deleting a Stripe customer is blocked in this plugin.";
const char* const kAccount = "Stripe account and capability writes are blocked in this plugin.";
// Reason for a generic write whose arguments are present but match no other rule. GET gives no
// read credit here: GET /balance through stripe_api_write stays unknown.
const char* const kNotProvenCatalog = "This Stripe write is not a proven catalog update; Quorvantel will not auto-run it.";
// Applies when stripe_api_write comes with no arguments at all. An empty object already counts as
// arguments and gets kNotProvenCatalog.
const char* const kGenericWrites = "Generic Stripe writes can move money; Quorvantel will not auto-run them.";
// Disagreement between methods outranks the path: GET beside POST on /v1/refunds gives this
// reason, not kMoney.
const char* const kConflicting = "This Stripe request names more than one HTTP method, so what it does cannot be inspected; Quorvantel refused it.";
// The last resort, paired with the unknown class, when neither the name nor the request decides,
// as for fetch_thing or a POST to /balance through stripe_api_search.
const char* const kFallThrough = "Stripe has not classified this action as a proven no-cost read.";

using Row = test::PolicyRow;

// Keeps a null pointer apart from "{}": the first becomes no arguments, the second an empty
// object, and the policy answers them differently. Text that does not parse to an object fails the
// test.
std::optional<QJsonObject> args(const char* json) { return test::argumentObject(json); }

TEST(StripeToolPolicy, ClassifiesByNameAndRequest)
{
    // Columns are tool, arguments, class and reason; a null reason means the policy must give an
    // empty one. Arrays hide a path but not a method: with POST /v1/refunds inside "calls" alone,
    // stripe_api_read loses its read class yet has no path to judge, so it is unknown; a GET
    // beside that array makes the two methods conflict and blocks the call.
    const Row rows[] = {
        // Prefixed and capitalised forms normalise to the money tool.
        {"mcp__quorvantel_plugins__stripe__create_refund", nullptr, Kind::blocked, kMoney},
        {"mcp__stripe__create_refund", nullptr, Kind::blocked, kMoney},
        {"CREATE_REFUND", nullptr, Kind::blocked, kMoney},
        {"stripe__create_refund_v2", nullptr, Kind::blocked, kMoney},
        // Proven and read-shaped names.
        {"stripe_api_read", nullptr, Kind::safeRead, nullptr},
        {"get_balance_summary", nullptr, Kind::safeRead, nullptr},
        {"list_customers", nullptr, Kind::safeRead, nullptr},
        {"customers_list", nullptr, Kind::safeRead, nullptr},
        {"invoice_retrieve_lines", nullptr, Kind::safeRead, nullptr},
        // A read shape with a read-blocking word is judged as a write.
        {"list_payment_intents", nullptr, Kind::blocked, kMoney},
        {"get_or_create_customer", nullptr, Kind::externalWrite, kCatalog},
        // The named money tool wins over the customer-deletion rule.
        {"delete_customer", nullptr, Kind::blocked, kMoney},
        {"delete_customer_tax_id", nullptr, Kind::blocked, kCustomerDelete},
        {"create_product", nullptr, Kind::externalWrite, kCatalog},
        {"mark_invoice_uncollectible", nullptr, Kind::externalWrite, kCatalog},
        {"delete_coupon", nullptr, Kind::externalWrite, kCatalog},
        {"update_account_settings", nullptr, Kind::blocked, kAccount},
        {"create_setup_intent", nullptr, Kind::unknown, kFallThrough},
        // The generic write tool, without and with arguments.
        {"stripe_api_write", nullptr, Kind::unknown, kGenericWrites},
        {"stripe_api_write", "{}", Kind::unknown, kNotProvenCatalog},
        {"stripe_api_write", R"({"method":"POST","path":"/refunds"})", Kind::blocked, kMoney},
        {"stripe_api_write", R"({"method":"POST","path":"/products"})", Kind::externalWrite, kCatalog},
        {"stripe_api_write", R"({"method":"GET","path":"/balance"})", Kind::unknown, kNotProvenCatalog},
        {"stripe_api_write", R"({"method":"DELETE","path":"/customers/42"})", Kind::blocked, kCustomerDelete},
        {"stripe_api_write", R"({"method":"POST","path":"/customers"})", Kind::externalWrite, kCatalog},
        {"stripe_api_write", R"({"method":"POST","path":"/invoices/in_1/pay"})", Kind::blocked, kMoney},
        {"stripe_api_write", R"({"method":"POST","path":"/v1/accounts/acct_1"})", Kind::blocked, kAccount},
        {"stripe_api_write", R"({"method":"GET","path":"/v1/accounts/acct_1/capabilities"})", Kind::blocked, kAccount},
        {"stripe_api_write", R"({"method":"GET","path":"/v1/accounts"})", Kind::unknown, kNotProvenCatalog},
        {"stripe_api_write", R"({"method":"POST","path":"/v1/payment_intents/pi_1/capture"})", Kind::blocked, kMoney},
        // Values count at any object depth and under any casing of a request key; arrays
        // are not entered.
        {"stripe_api_write", R"({"request":{"inner":{"Path":"/refunds"}},"method":"post"})", Kind::blocked, kMoney},
        {"stripe_api_write", R"({"calls":[{"path":"/refunds"}],"method":"post"})", Kind::unknown, kNotProvenCatalog},
        {"stripe_api_write", R"({"method":"FETCH","verb":"delete","path":"/customers/cus_1"})", Kind::blocked, kCustomerDelete},
        {"stripe_report", nullptr, Kind::unknown, "Stripe reports can create runs; this is not a proven read."},
        {"send_stripe_mcp_feedback", nullptr, Kind::unknown, "Sends feedback to Stripe; not a proven no-cost read."},
        {"fetch_thing", nullptr, Kind::unknown, kFallThrough},
        // The generic read tools stay reads by name alone and with GET, but a changing
        // method sends them through the full policy.
        {"stripe_api_read", R"({"method":"GET","path":"/refunds"})", Kind::safeRead, nullptr},
        {"stripe_api_search", R"({"query":"status:'active'"})", Kind::safeRead, nullptr},
        {"stripe_api_read", R"({"method":"POST","path":"/refunds"})", Kind::blocked, kMoney},
        {"stripe_api_details", R"({"http_method":"post","path":"/products"})", Kind::externalWrite, kCatalog},
        {"stripe_api_search", R"({"method":"POST","path":"/balance"})", Kind::unknown, kFallThrough},
        {"mcp__stripe__stripe_api_read", R"({"request":{"method":"DELETE","path":"/customers/cus_9"}})", Kind::blocked, kCustomerDelete},
        {"stripe_api_read", R"({"method":"PATCH","path":"/v1/accounts/acct_1"})", Kind::blocked, kAccount},
        // Every method value counts, whatever its key's casing or depth: a changing one
        // makes the call changing, and two that disagree cannot be inspected.
        {"stripe_api_read", R"({"Method":"GET","method":"post","path":"/v1/refunds"})", Kind::blocked, kConflicting},
        {"stripe_api_search", R"({"Method":"GET","method":"post","path":"/v1/payouts"})", Kind::blocked, kConflicting},
        {"stripe_api_read", R"({"method":"GET","request":{"verb":"DELETE"},"path":"/v1/customers/cus_1"})", Kind::blocked, kConflicting},
        {"stripe_api_read", R"({"method":"GET","calls":[{"method":"POST","path":"/v1/refunds"}]})", Kind::blocked, kConflicting},
        {"stripe_api_read", R"({"calls":[{"method":"POST","path":"/v1/refunds"}]})", Kind::unknown, kFallThrough},
        {"get_balance_summary", R"({"http_method":"get","verb":"put"})", Kind::blocked, kConflicting},
        {"stripe_api_read", R"({"method":"get","HTTP_METHOD":" GET ","path":"/v1/balance"})", Kind::safeRead, nullptr},
    };
    // A mismatch is recorded without stopping the loop, so one run reports all the wrong rows,
    // each with its tool and arguments.
    for (const Row& row : rows)
        test::expectPolicyRow(classifyStripeTool(QString::fromUtf8(row.tool), args(row.arguments)), row);
}

TEST(StripeToolPolicy, RequestTextWalksNestedObjectsInKeyOrder)
{
    // The input lists its keys out of order on purpose. "amount" and "live" add nothing to the
    // text because they are not request keys, while "op" is one and its true is written as 1.
    // Strings are trimmed and lower-cased, so " post " becomes post and /V1/Customers becomes
    // /v1/customers.
    const StripeRequest request = stripeRequest(
        QStringLiteral("stripe_api_write"),
        args(R"({"z":{"method":"DELETE"},"a":{"b":{"URL":"/V1/Customers"}},"method":" post ","amount":5,"live":true,"op":true})"));
    // Sorted keys: "a" (and inside it "b") before "method" before "op" before "z".
    EXPECT_EQ(request.text, QStringLiteral("stripe_api_write /v1/customers post 1 delete"));
    // "post" and the nested "delete" disagree: neither is the method.
    EXPECT_FALSE(request.method);
    // An empty method alone does not tell a conflict from a missing or unrecognised method; this
    // flag does.
    EXPECT_TRUE(request.conflictingMethods);

    // Without arguments the text is the bare tool name, with no trailing space.
    EXPECT_EQ(stripeRequest(QStringLiteral("x"), std::nullopt).text, QStringLiteral("x"));
    // Blank strings and nulls add neither a word nor a separator.
    EXPECT_EQ(stripeRequest(QStringLiteral("x"), QJsonObject{{"path", "  "}, {"name", QJsonValue()}}).text, QStringLiteral("x"));
    // An unrecognised method counts as none, which is why FETCH beside a "delete" verb in the
    // table above is judged as a plain DELETE and not as a conflict.
    EXPECT_FALSE(stripeRequest(QStringLiteral("x"), QJsonObject{{"method", "options"}}).method);
}

TEST(StripeToolPolicy, APathNestedAThousandObjectsDeepIsFound)
{
    // The innermost object, holding the one value that makes the call a money movement.
    QByteArray json = R"({"path":"/refunds"})";
    // Each pass wraps the text in one more object, so the path ends up 1000 levels below the root.
    for (int depth = 0; depth < 1000; ++depth)
        json = "{\"n\":" + json + "}";
    // Qt's JSON reader has a nesting limit of its own, so the depth must stay below it for the
    // policy's walk to be what is tested.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Stops here on a refused parse; otherwise the checks below would run on an object holding
    // nothing but the method and fail for a misleading reason.
    ASSERT_TRUE(document.isObject()) << "the JSON reader refused the depth";
    QJsonObject arguments = document.object();
    // Placed at the root, where "method" sorts before "n"; the expected text below therefore has
    // post ahead of /refunds.
    arguments["method"] = "POST";
    // Compares the whole risk, class and reason together. Were the deep path missed, the POST
    // would fall to the unknown class with kNotProvenCatalog.
    EXPECT_EQ(classifyStripeTool(QStringLiteral("stripe_api_write"), arguments), PluginToolRisk::blocked(QString::fromUtf8(kMoney)));
    EXPECT_EQ(stripeRequest(QStringLiteral("stripe_api_write"), arguments).text, QStringLiteral("stripe_api_write post /refunds"));
}

TEST(StripeToolPolicy, NotesOfListedTools)
{
    // Notes go by the normalised name as a whole: prefixes and capitals do not matter, but
    // create_refund_v2 has no note although the classifier blocks its prefixed form as a money
    // tool.
    const struct {
        const char* tool;
        // Empty where the tool has no note. The batch_api_write row takes its text from the
        // function itself, and the literal in the row above it fixes what that text is.
        std::optional<QString> note;
    } rows[] = {
        {"mcp__quorvantel_plugins__stripe__Create_Refund", QStringLiteral("Blocked. Quorvantel will not refund through this plugin.")},
        {"stripe_api_write",
         QStringLiteral("Money-moving writes (charges, refunds, payouts, transfers, capturing checkout, subscriptions that bill, "
                        "issuing, customer delete) are blocked. Catalog creates need builder approval.")},
        {"mcp__stripe__batch_api_write", stripeToolNote(QStringLiteral("stripe_api_write"))},
        {"create_refund_v2", std::nullopt},
        {"list_customers", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(stripeToolNote(QString::fromUtf8(row.tool)), row.note) << row.tool;
}

TEST(StripeArgumentSummary, ShowsTopLevelKeysInOrderAndNeverAKey)
{
    // Well past the limit of 120, so a missing cut would show.
    const QString url300 = QString(300, u'u');
    // A value is dropped when, once trimmed, it starts with sk_ or rk_ in lower case; "Sk_test"
    // differs in its capital and is shown. Dropping the value removes its whole entry, label
    // included.
    const struct {
        const char* name;
        // A plain JSON value and not an object, so that a bare string can be passed in as well.
        QJsonValue arguments;
        // Empty when no entry is left, which is different from an empty line of text.
        std::optional<QString> summary;
    } rows[] = {
        {"not an object", QJsonValue(QStringLiteral("POST /refunds")), std::nullopt},
        {"no known key", QJsonObject{{"query", "x"}}, std::nullopt},
        {"key order, trimmed strings, numbers and booleans",
         QJsonObject{{"livemode", false}, {"amount", 1250}, {"path", " /v1/prices \n"}, {"method", "POST"}, {"currency", "eur"}},
         QStringLiteral("method: POST \u00B7 path: /v1/prices \u00B7 amount: 1250 \u00B7 currency: eur \u00B7 livemode: 0")},
        {"keys skipped, lookalikes kept",
         QJsonObject{{"id", "rk_live_abc"}, {"customer", "sk_test_123"}, {"mode", "Sk_test"}, {"resource", " rk_x"}},
         QStringLiteral("mode: Sk_test")},
        {"nested keys ignored", QJsonObject{{"request", QJsonObject{{"path", "/refunds"}}}}, std::nullopt},
        {"long url cut", QJsonObject{{"url", url300}}, QStringLiteral("url: ") + url300.left(120)},
        {"empty and null values", QJsonObject{{"path", ""}, {"id", QJsonValue()}, {"operation", QJsonArray{1}}}, std::nullopt},
    };
    // The row's name serves as the failure label, since the arguments themselves are not printed.
    for (const auto& row : rows)
        EXPECT_EQ(stripeArgumentSummary(row.arguments), row.summary) << row.name;
}

} // namespace
} // namespace qv
