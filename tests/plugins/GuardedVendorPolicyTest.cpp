// The policies of the plugins that can move money, mail in bulk or start ad spend: how each
// sorts a call by its name and, where it reads them, its arguments; the notes agents read
// with the tools; and the approval-card summaries.
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginGatewayDescriptor.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include "ToolPolicyRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qv {
namespace {

using Kind = PluginToolRisk::Kind;

// Addresses run from user0 to user(count - 1), so none repeats and the expected totals below hold
// whether or not a counter merges duplicates. A count of zero gives an empty array.
QJsonArray addresses(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("user%1@example.test").arg(i));
    return list;
}

// The same addresses in one comma-separated string.
QString joinedAddresses(int count)
{
    QStringList parts;
    // The array that addresses() returns is bound for the whole loop, so iterating over the
    // temporary is valid.
    for (const QJsonValue& address : addresses(count))
        parts.append(address.toString());
    // The space after each comma is part of the test data: a splitter has to cope with it and
    // still find 500 recipients in a string holding 499 commas.
    return parts.join(u", ");
}

using Row = test::PolicyRow;
using test::expectPolicyRow;

// The tables need a null pointer to mean that no arguments were given, which is not the same as
// "{}". Activating an ad with null is expected to be a write, while boosting a post with "{}" is
// expected to be blocked.
std::optional<QJsonObject> args(const char* json) { return test::argumentObject(json); }

// These short names keep each table row on one line. Inside this namespace they also hide any
// global functions called read or write.
constexpr Kind read = Kind::safeRead;
constexpr Kind write = Kind::externalWrite;
constexpr Kind blocked = Kind::blocked;
constexpr Kind unknown = Kind::unknown;

// ---- Resend ------------------------------------------------------------------------------

const char* const kResendAdmin = "Minting API keys, writing webhooks, or changing domains is blocked in this plugin.";
// Refusals by name and refusals by arguments share this text, so a test that compares only the
// reason still proves that the bulk rule was the one that applied.
const char* const kResendBulk = "Batch sends, broadcasts, and audience-scale mail are blocked in this plugin.";
// This text and kResendChange both go with an external write. The kind cannot tell the two
// branches apart, so the rows compare the reason as well.
const char* const kResendSingle = "Sends one transactional email as the connected Resend account. Never auto-send.";
const char* const kResendChange = "Creates or changes a Resend template, contact, or scheduled email. Confirm the id first.";
const char* const kResendDelete = "Deleting Resend domains, keys, broadcasts, or audiences is blocked.";

// Checks the normaliser first and then the classifier. The classifier gets the raw names, prefixes
// and capitals included, so the rows also prove that callers need not normalise a name beforehand.
TEST(ResendPolicy, Names)
{
    // Three changes happen at once: the name is lowercased, the server prefix comes off and the
    // hyphen becomes an underscore.
    EXPECT_EQ(normaliseResendToolName("MCP__Resend__Send-Email"), "send_email");
    // The longer gateway prefix comes off too, and a dot is turned into an underscore just as a
    // hyphen is.
    EXPECT_EQ(normaliseResendToolName("mcp__quorvantel_plugins__resend__emails.send"), "emails_send");
    // A hyphen after the vendor's word is no prefix.
    EXPECT_EQ(normaliseResendToolName("resend-send-email"), "resend_send_email");
    // The vendor's word is dropped both at the front, before the colon, and between the slashes,
    // while the remaining slash is kept.
    EXPECT_EQ(normaliseResendToolName("resend:list/resend/x"), "list/x");

    // Every row here has null arguments, so the name alone decides. A word such as broadcast or
    // webhook does not block by itself: create_broadcast is refused, while list_broadcasts is a
    // read.
    const std::vector<Row> rows = {
        {"mcp__resend__send_email", nullptr, write, kResendSingle},
        {"send", nullptr, write, kResendSingle},
        {"emails_send", nullptr, write, kResendSingle},
        {"Resend.Emails.Send", nullptr, write, kResendSingle},
        {"send_email_with_attachments", nullptr, write, kResendSingle},
        // No single send, no verb: unknown because it sends.
        {"resend-send-email", nullptr, unknown, "This Resend send is not a proven single transactional email; Quorvantel will not auto-run it."},
        {"send_batch_emails", nullptr, blocked, kResendBulk},
        {"create_broadcast", nullptr, blocked, kResendBulk},
        {"send_broadcast", nullptr, blocked, kResendBulk},
        {"list_broadcasts", nullptr, read, nullptr},
        {"retrieve_broadcast", nullptr, read, nullptr},
        {"create_api_key", nullptr, blocked, kResendAdmin},
        {"update_webhook", nullptr, blocked, kResendAdmin},
        {"list_webhooks", nullptr, read, nullptr},
        // Administration comes before the delete verbs.
        {"remove_domain", nullptr, blocked, kResendAdmin},
        {"verify_domain", nullptr, blocked, kResendAdmin},
        {"get_domain", nullptr, read, nullptr},
        {"import_contacts", nullptr, blocked, kResendAdmin},
        {"export_contacts_csv", nullptr, blocked, kResendAdmin},
        {"whoami", nullptr, read, nullptr},
        {"contacts_search", nullptr, read, nullptr},
        {"create_contact", nullptr, write, kResendChange},
        {"schedule_email", nullptr, write, kResendChange},
        {"delete_contact", nullptr, blocked, kResendDelete},
        {"audience_destroy", nullptr, blocked, kResendDelete},
        {"ping", nullptr, unknown, "Resend has not classified this action as a proven read."},
    };
    for (const Row& row : rows)
        expectPolicyRow(classifyResendTool(QString::fromUtf8(row.tool), args(row.arguments)), row);
}

// Pins the limit from both sides: 20 recipients are still a single send and 21 are bulk. It then
// shows that the limit cannot be avoided by spreading, nesting or respelling the recipients, and
// ends with the keys that mean bulk whatever the count.
TEST(ResendPolicy, ArgumentsRevealBulkMail)
{
    QJsonObject twenty{{"to", addresses(20)}};
    QJsonObject twentyOne{{"to", addresses(21)}};
    // The gateway sees one message; the arguments show a mailing.
    EXPECT_EQ(classifyResendTool("send_email", std::nullopt).kind(), write);
    EXPECT_EQ(classifyResendTool("send_email", twenty).reason(), kResendSingle);
    EXPECT_EQ(classifyResendTool("send_email", twentyOne).reason(), kResendBulk);
    // Too many recipients make a call bulk for this helper even when the name is a listing. The
    // broadcast id rows further down differ, because there the name matters as well.
    EXPECT_TRUE(resendSendsInBulk("list_emails", twentyOne));

    // Recipients count over every field and every spelling of a list.
    const QString joined = joinedAddresses(500);
    // Each row crosses the limit in its own way. Spread over the fields gives 8 + 8 + 5 = 21
    // although no field exceeds 20. The semicolon row gives 2 + 19 = 21, because the empty pieces
    // after the trailing separators are not counted. "to" and "To" can stand side by side because
    // JSON object keys are case-sensitive, and both are added up.
    const struct {
        const char* what;
        QJsonObject arguments;
        // Has to be above 20 in every row, since the loop also expects each mailing to be refused
        // as bulk.
        qsizetype count;
    } mailings[] = {
        {"500 in bcc", {{"to", "one@example.test"}, {"bcc", addresses(500)}}, 501},
        {"500 in one to string", {{"to", joined}}, 500},
        {"spread over the fields", {{"to", addresses(8)}, {"cc", addresses(8)}, {"bcc", addresses(5)}}, 21},
        {"another casing of a field", {{"to", "one@example.test"}, {"To", addresses(20)}}, 21},
        {"strings inside the list", {{"cc", QJsonArray{joined}}}, 500},
        {"semicolons", {{"to", "a@x.test; b@x.test;;"}, {"Bcc", addresses(19)}}, 21},
    };
    for (const auto& mailing : mailings) {
        EXPECT_EQ(resendRecipientCount(mailing.arguments), mailing.count) << mailing.what;
        EXPECT_EQ(classifyResendTool("send_email", mailing.arguments).reason(), kResendBulk) << mailing.what;
    }
    // Ten listed addresses plus two in a comma-separated string make 12. A separator in a string
    // is not a sign of bulk mail by itself; only the total counts.
    EXPECT_EQ(classifyResendTool("send_email", QJsonObject{{"to", addresses(10)}, {"bcc", "x@x.test, y@x.test"}}).reason(),
              kResendSingle);

    // Here the presence of a key decides, not its value: "emails" is refused even when it is null
    // or an empty list. Keys match in any casing, and both broadcast_id and broadcastId are
    // recognised. A create call carrying a broadcast id is refused, unlike the read and the update
    // below.
    const std::vector<Row> rows = {
        {"send_email", R"({"to": "one@example.test"})", write, kResendSingle},
        {"send_email", R"({"emails": null})", blocked, kResendBulk},
        {"send_email", R"({"emails": []})", blocked, kResendBulk},
        {"send_email", R"({"broadcast_id": "b_1"})", blocked, kResendBulk},
        {"create_contact", R"({"broadcastId": 7})", blocked, kResendBulk},
        {"send_email", R"({"Emails": [], "to": "a@x.test"})", blocked, kResendBulk},
        {"send_email", R"({"BROADCAST_ID": "b_1"})", blocked, kResendBulk},
        // A broadcast id on a read or an update sends nothing.
        {"get_email", R"({"broadcastId": "b_1"})", read, nullptr},
        {"update_contact", R"({"broadcast_id": "b_1"})", write, kResendChange},
        // Only the top level is read.
        {"send_email", R"({"message": {"emails": [], "broadcast_id": "b"}})", write, kResendSingle},
    };
    for (const Row& row : rows)
        expectPolicyRow(classifyResendTool(QString::fromUtf8(row.tool), args(row.arguments)), row);
}

TEST(ResendPolicy, SummaryKeepsAddressesInBracketsAndKeysOffTheCard)
{
    // The values cover one rule each. Nested lists are flattened and texts trimmed, and the empty
    // object adds no text but is counted, which gives 4 recipients for three visible addresses.
    // The "re_" prefix is matched with its case, so "re_live_secret" disappears while
    // "Re_not_a_key" stays. The html body is left out.
    const QJsonObject call{
        {"to", QJsonArray{"a@example.test", " b@example.test ", QJsonArray{"c@example.test"}, QJsonObject{}}},
        {"from", "Acme <hello@acme.test>"},
        {"subject", "  Welcome\n"},
        {"reply_to", "re_live_secret"},
        {"replyTo", "Re_not_a_key"},
        {"scheduled_at", true},
        {"id", 42},
        {"html", "<p>body</p>"},
    };
    // The parts follow the summary's own field order. QJsonObject sorts its keys, so plain
    // iteration would have put id before subject and to. The boolean is shown as 1.
    EXPECT_EQ(resendArgumentSummary(call),
              QStringLiteral("to: a@example.test, b@example.test, c@example.test (4 recipients) \u00B7 subject: Welcome \u00B7 "
                             "replyTo: Re_not_a_key \u00B7 scheduled_at: 1 \u00B7 id: 42"));
    // Each recipient field shows its own count after the cut; a field whose text stays off
    // the line still shows how many it mails.
    EXPECT_EQ(resendArgumentSummary(QJsonObject{{"to", "A <a@x.test>, b@x.test"}, {"Bcc", addresses(12)}, {"cc", ""}}),
              QStringLiteral("to: 2 recipients \u00B7 Bcc: ") + firstGraphemes(joinedAddresses(12), 120) + QStringLiteral(" (12 recipients)"));
    // Blank strings and empty lists give neither text nor a recipient, and with nothing left the
    // result is no summary at all instead of an empty one.
    EXPECT_EQ(resendArgumentSummary(QJsonObject{{"to", QJsonArray{" ", QJsonArray{}}}, {"from", "  "}}), std::nullopt);
    // Lists are read inside a field, but the arguments as a whole must be an object.
    EXPECT_EQ(resendArgumentSummary(QJsonArray{"to"}), std::nullopt);
    // The cut applies to the value and not to the label: 200 characters become 120, with no
    // ellipsis added.
    EXPECT_EQ(resendArgumentSummary(QJsonObject{{"subject", QString(200, u'x')}}), "subject: " + QString(120, u'x'));
    // A "<" alone is no bracketed address.
    EXPECT_EQ(resendArgumentSummary(QJsonObject{{"subject", "a < b"}}), QStringLiteral("subject: a < b"));
}

// ---- RevenueCat --------------------------------------------------------------------------

const char* const kRevenueCatGrant = "Promotional entitlement grants are blocked in this plugin.";
const char* const kRevenueCatOther = "Refunds, revokes, promotional grants, customer deletes, webhook changes, and store submissions are blocked in this plugin.";
// This is the reason attached to the risk. The note for the same tools is kApproveNote, so the two
// texts are checked separately.
const char* const kRevenueCatWrite = "Creates or updates RevenueCat catalog, paywalls, or audiences; Quorvantel will ask before this runs.";
const char* const kRevenueCatUnknown = "RevenueCat has not classified this action as a proven no-cost read.";
const char* const kApproveNote = "Quorvantel will pause this call and ask the builder to approve it.";

// For each tool this checks the classification, the vendor's note and the note from the gateway
// descriptor, all from the same raw name, so the three cannot drift apart unnoticed.
TEST(RevenueCatPolicy, NamesAndNotes)
{
    // RevenueCat names are normalised to hyphens, the reverse of Resend's underscores, so a
    // normalised name from one policy must not be passed to the other's comparisons.
    EXPECT_EQ(normaliseRevenueCatToolName("MCP__RevenueCat__List_Apps"), "list-apps");
    // Refusal words win over a read prefix: list-subscriptions-to-refund is blocked. Deleting is
    // not refused as such, since delete-customer is blocked but delete-package-from-offering is a
    // write that asks. grant_entitlement matches no known grant and stays unknown.
    const struct {
        Row row;
        // In these rows a blocked tool's note repeats its refusal reason, a write gets the
        // approval note, and reads and unknown tools have none.
        const char* note; // nullptr: none
    } rows[] = {
        {{"mcp__quorvantel_plugins__revenuecat__grant_customer_entitlement", nullptr, blocked, kRevenueCatGrant}, kRevenueCatGrant},
        {{"revoke-promotional-access", nullptr, blocked, kRevenueCatGrant}, kRevenueCatGrant},
        {{"create-webhook-integration", nullptr, blocked, "Creating or changing RevenueCat webhooks is blocked in this plugin."},
         "Creating or changing RevenueCat webhooks is blocked in this plugin."},
        {{"submit_products_to_store", nullptr, blocked, "Submitting products to the App Store or Play Console is blocked in this plugin."},
         "Submitting products to the App Store or Play Console is blocked in this plugin."},
        {{"list-subscriptions-to-refund", nullptr, blocked, kRevenueCatOther}, kRevenueCatOther},
        {{"delete-customer", nullptr, blocked, kRevenueCatOther}, kRevenueCatOther},
        {{"list_projects", nullptr, read, nullptr}, nullptr},
        {{"get-webhook-integration", nullptr, read, nullptr}, nullptr},
        {{"render-paywall-screenshot", nullptr, read, nullptr}, nullptr},
        {{"get-something-new", nullptr, read, nullptr}, nullptr},
        // A read prefix proves nothing once the name also writes.
        {{"get-customer-delete-preview", nullptr, unknown, kRevenueCatUnknown}, nullptr},
        {{"list-and-archive-offerings", nullptr, unknown, kRevenueCatUnknown}, nullptr},
        {{"REVENUECAT__Update_App", nullptr, write, kRevenueCatWrite}, kApproveNote},
        {{"delete-package-from-offering", nullptr, write, kRevenueCatWrite}, kApproveNote},
        {{"set-anything", nullptr, write, kRevenueCatWrite}, kApproveNote},
        {{"grant_entitlement", nullptr, unknown, kRevenueCatUnknown}, nullptr},
        // Only the three prefixes named for this vendor come off.
        {{"revenuecat:list-apps", nullptr, unknown, kRevenueCatUnknown}, nullptr},
    };
    for (const auto& r : rows) {
        // No arguments are passed, because this classifier takes only the name.
        expectPolicyRow(classifyRevenueCatTool(QString::fromUtf8(r.row.tool)), r.row);
        const std::optional<QString> note = revenueCatToolNote(QString::fromUtf8(r.row.tool));
        // A missing note has to be an empty optional; an empty string would fail the comparison.
        EXPECT_EQ(note, r.note ? std::optional<QString>(QString::fromUtf8(r.note)) : std::nullopt) << r.row.tool;
        // The gateway attaches the same note when it lists the tool.
        EXPECT_EQ(PluginGatewayDescriptor::approvalNote(PluginID::revenuecat, QString::fromUtf8(r.row.tool)), note) << r.row.tool;
    }
}

TEST(RevenueCatPolicy, KeysAndSummary)
{
    // The prefix is accepted in any casing, as APPL_ABCDEF and Test_x show.
    for (const char* key : {"appl_abcdef", "APPL_ABCDEF", "goog_x", "amzn_x", "strp_x", "rcb_x", "Test_x"})
        EXPECT_TRUE(isRevenueCatPublicSDKKey(QString::fromUtf8(key))) << key;
    // The prefix must stand at the very start, so "xappl_" does not count, and "sk_" is not among
    // the public prefixes.
    for (const char* key : {"sk_abcdef", "xappl_", ""})
        EXPECT_FALSE(isRevenueCatPublicSDKKey(QString::fromUtf8(key))) << key;

    // Values starting with sk_, appl_ or goog_ stay off the card. The sk_ check respects case, so
    // SK_case is shown. amzn_ok is shown too, although isRevenueCatPublicSDKKey accepts that
    // prefix, so the summary does not drop everything that function recognises. Empty strings and
    // lists are skipped.
    const QJsonObject call{
        {"project_id", " proj1\n"}, {"app_id", "sk_secret"},   {"productId", "appl_pub"},
        {"customer_id", "goog_pub"}, {"offering_id", "amzn_ok"}, {"entitlementId", "SK_case"},
        {"id", 7},                  {"display_name", ""},        {"name", true},
        {"lookup_key", QJsonArray{"a"}},
    };
    // As with Resend, the order is the summary's own: sorted keys would have put entitlementId
    // before project_id.
    EXPECT_EQ(revenueCatArgumentSummary(call),
              QStringLiteral("project_id: proj1 \u00B7 entitlementId: SK_case \u00B7 offering_id: amzn_ok \u00B7 id: 7 \u00B7 name: 1"));
    // When the only value is withheld, there is no summary, not even a label hinting that a key
    // was sent.
    EXPECT_EQ(revenueCatArgumentSummary(QJsonObject{{"app_id", "sk_only"}}), std::nullopt);
}

// ---- Meta Ads ----------------------------------------------------------------------------

const char* const kAudience = "Meta audience uploads, audience deletes, billing, and special-ad-category campaigns are blocked.";
// This refusal depends on the arguments and not on the tool: activating with only an entity id
// gets it, while the same call with a daily_budget of 5000 becomes a write with the kSpend reason.
const char* const kNeedsAmount = "Going live or changing a budget needs the ad account, entity, and amount on the request so the approval card can show the spend.";
const char* const kSpend = "Starts or changes Meta ad spend. Needs the builder's approval.";
// This text and kLiveUpdate belong to ads_update_entity, whose name does not tell whether money is
// involved. Its arguments choose between them.
const char* const kPausedUpdate = "Updates a paused Meta campaign, ad set, or ad.";
const char* const kLiveUpdate = "Updates a live Meta campaign, budget, or bid. Needs the builder's approval.";

TEST(MetaAdsPolicy, SpendNeedsAnAmount)
{
    // Two questions are kept apart: whether a call touches spend, and whether it states an amount.
    // A bid answers only the first, so bid_amount 5 is blocked for want of a budget figure.
    // Max_Bid_Cap counts as touching spend even when null. An amount is a positive number or a
    // string that is not blank: "  12 " passes, while -5 and " \t" do not.
    const std::vector<Row> rows = {
        {"mcp__quorvantel_plugins__metaads__ads_get_ad_accounts", nullptr, read, nullptr},
        {"METAADS__ads_get_ad_accounts", nullptr, read, nullptr},
        {"ads_activate_entity", nullptr, write, kSpend},
        {"ads_activate_entity", R"({"entity_id": "120"})", blocked, kNeedsAmount},
        {"ads_activate_entity", R"({"daily_budget": 5000})", write, kSpend},
        {"ads_activate_entity", R"({"amountMicros": "  12 "})", write, kSpend},
        // A string "0" states an amount, the number 0 does not.
        {"ads_activate_entity", R"({"budget": "0"})", write, kSpend},
        {"ads_activate_entity", R"({"budget": 0})", blocked, kNeedsAmount},
        {"ads_activate_entity", R"({"budget": -5})", blocked, kNeedsAmount},
        {"ads_activate_entity", R"({"budget": " \t"})", blocked, kNeedsAmount},
        // A boolean names no figure the card could show.
        {"ads_activate_entity", R"({"daily_budget": true})", blocked, kNeedsAmount},
        {"ads_boost_ig_post", R"({})", blocked, kNeedsAmount},
        {"ads_enable_ad", nullptr, write, kSpend},
        {"ads_set_budget", R"({"lifetime_budget": "10"})", write, kSpend},
        {"ads_update_bid", R"({"bid_amount": 10})", blocked, kNeedsAmount},
        {"ads_update_entity", nullptr, write, "Updates a Meta campaign, ad set, or ad."},
        {"ads_update_entity", R"({"status": "paused"})", write, kPausedUpdate},
        {"ads_update_entity", R"({"status": "active"})", blocked, kNeedsAmount},
        {"ads_update_entity", R"({"status": "ACTIVE", "daily_budget": 1000})", write, kLiveUpdate},
        {"ads_update_entity", R"({"effective_status": "campaign status enabled"})", blocked, kNeedsAmount},
        // Only the first status key present is consulted.
        {"ads_update_entity", R"({"status": "paused", "effective_status": "ACTIVE"})", write, kPausedUpdate},
        {"ads_update_entity", R"({"bid_amount": 5})", blocked, kNeedsAmount},
        {"ads_update_entity", R"({"Max_Bid_Cap": null})", blocked, kNeedsAmount},
        {"ads_update_entity", R"({"status": true, "name": "x"})", write, kPausedUpdate},
        // A budget set to true touches spend but names no figure; false touches nothing.
        {"ads_update_entity", R"({"daily_budget": true})", blocked, kNeedsAmount},
        {"ads_update_entity", R"({"daily_budget": false})", write, kPausedUpdate},
        {"ads_update_entity", R"({"name": "Spring"})", write, kPausedUpdate},
        {"ads_create_campaign", R"({"status": "ACTIVE"})", write, "Creates a paused Meta campaign object. It does not spend until someone activates it."},
        {"ads_create_custom_audience", nullptr, unknown, "Custom-audience writes are not a proven no-cost read."},
        {"ads_update_custom_audience_users", nullptr, blocked, kAudience},
        {"ads_delete_custom_audience", nullptr, blocked, kAudience},
        // The blocked words come before the proven reads.
        {"ads_get_ad_accounts_billing", nullptr, blocked, kAudience},
        {"ads_create_special_ad_campaign", nullptr, blocked, kAudience},
        {"ads_pause_campaign", nullptr, unknown, "Meta Ads has not classified this action as a proven no-cost read."},
    };
    // The arguments go along with the name here, so the difference between null and "{}" in a row
    // affects the result.
    for (const Row& row : rows)
        expectPolicyRow(classifyMetaAdsTool(QString::fromUtf8(row.tool), args(row.arguments)), row);
}

// Tests the predicates on names, statuses and arguments directly, so a failure points at one rule
// instead of at a whole classification.
TEST(MetaAdsPolicy, Guards)
{
    // A name that sets a status counts as going live even though it does not say which status.
    for (const char* name : {"ads_activate_entity", "Boost_Post", "ads_set_status", "ads_update_status", "enable_campaign", "ads_enable_ad"})
        EXPECT_TRUE(adNameGoesLive(QString::fromUtf8(name))) << name;
    // "enable" needs an ad object beside it: enable_campaign above counts, enable_tracking does
    // not.
    for (const char* name : {"enable_tracking", "ads_get_ad_accounts", "ads_update_entity"})
        EXPECT_FALSE(adNameGoesLive(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(adNameChangesBudget("Ads_Set_Daily_Budget"));
    // A bid change is treated as a budget change.
    EXPECT_TRUE(adNameChangesBudget("ads_update_bid_strategy"));
    // ads_update_entity fails both name checks, so only its arguments can show that it affects
    // spend.
    EXPECT_FALSE(adNameChangesBudget("ads_update_entity"));

    // The live words match as whole words, with an underscore as a boundary: AD_ACTIVE is live,
    // but INACTIVE is not, although it contains the letters of ACTIVE. They may stand anywhere in
    // a longer text. Values that are not strings are never live here, not even a list holding
    // "ACTIVE".
    const struct {
        QJsonValue value;
        bool live;
    } statuses[] = {
        {"active", true}, {"Enabled", true}, {"campaign status enabled", true}, {"AD_ACTIVE", true},
        {"INACTIVE", false}, {"paused", false}, {"", false}, {1, false}, {true, false},
        {QJsonArray{"ACTIVE"}, false}, {QJsonValue::Null, false},
    };
    // The value is wrapped in an array for the failure message because QJsonDocument holds only an
    // object or an array, not a bare value.
    for (const auto& s : statuses)
        EXPECT_EQ(adStatusIsLive(s.value), s.live) << QJsonDocument(QJsonArray{s.value}).toJson(QJsonDocument::Compact).toStdString();

    // Absent arguments count as changing spend, since nothing rules it out. An object that is
    // present but empty does rule it out, as the next check shows.
    EXPECT_TRUE(adArgumentsChangeSpend(std::nullopt));
    EXPECT_FALSE(adArgumentsChangeSpend(QJsonObject{}));
    EXPECT_TRUE(adArgumentsChangeSpend(args(R"({"campaignStatus": "ENABLED"})")));
    // The budget key may carry a suffix; it need not be exactly daily_budget.
    EXPECT_TRUE(adArgumentsChangeSpend(args(R"({"daily_budget_cents": 1})")));
    // A paused status is no spend change, and the bid sits inside "targeting", below the top level
    // that is examined.
    EXPECT_FALSE(adArgumentsChangeSpend(args(R"({"status_enum": "PAUSED", "targeting": {"bid": 1}})")));
}

} // namespace
} // namespace qv
