// The rules every Google Ads tool shares: names, customer ids, resource names, GAQL limits,
// argument readers, failure sentences, the tool policy and the approval card's summary.
#include "plugins/PluginEndpointSettings.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/GoogleAdsRules.h"
#include "support/ExpectedEquality.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Text that does not parse, or whose top level is not an object, comes back as an empty object. A
// slip in a case's JSON would therefore exercise the path for absent arguments instead of failing
// here.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

using Args = GoogleAdsToolArgsError;
// The name given is the one the reader has to report. For an argument with several spellings that
// is its main one: no amount at all is reported as a missing amount_micros, whichever spelling the
// caller might have used.
Args missing(const char* name) { return Args::missing(QString::fromLatin1(name)); }
Args invalid(const char* name) { return Args::invalid(QString::fromLatin1(name)); }
using Text = Expected<QString, Args>;
using URL = Expected<QString, PluginGatewayError>;
// unexpected(...) alone is not an Expected. The stated return type does the conversion, so
// EXPECT_EQ below compares two values of the same type, error against error.
Expected<QString, Args> textFails(Args error) { return unexpected(std::move(error)); }
Expected<QString, PluginGatewayError> urlFails(PluginGatewayError error) { return unexpected(std::move(error)); }
Expected<QJsonObject, PluginGatewayError> bodyFails(PluginGatewayError error) { return unexpected(std::move(error)); }

} // namespace

// Dashes and white space go first, then what is left must be one to twelve ASCII digits. "12-34
// 56" becomes "123456", so fewer than ten digits pass. "--" leaves nothing and gives nullopt, and
// a plus sign is refused rather than dropped.
TEST(GoogleAdsRules, CustomerIDsAreTwelveDigitsAtMostWithDashesAndSpacesDropped)
{
    const struct {
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {"123-456-7890", "1234567890"},
        {" 1234567890\n", "1234567890"},
        {"12-34 56", "123456"},
        {"123456789012", "123456789012"},
        {"1234567890123", std::nullopt}, // thirteen digits
        {"12345a7890", std::nullopt},
        {QStringLiteral("１２３"), std::nullopt}, // full-width digits are not ASCII
        {"--", std::nullopt},
        {"", std::nullopt},
        {"+123", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizedCustomerID(c.text), c.expected) << c.text.toStdString();
}

// A name has to start with "customers/" in lower case and go on with letters, digits, "/" or "~"
// as in these cases. Refusing the dot also refuses "..", and an empty segment as in "customers//1"
// fails too. The prefix is 10 characters, so 190 more reach the limit of 200 and 191 pass it.
TEST(GoogleAdsRules, ResourceNamesMustStayInsideACustomer)
{
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {"customers/1234567890/campaigns/9876543210", true},
        {"customers/1234567890/campaignBudgets/55~66", true},
        {QStringLiteral("customers/1/adGroups/é٣"), true}, // letters and digits in the Unicode sense
        {"customers/1/../2", false},
        {"customers//1", false},
        {"Customers/1", false},
        {"accounts/1", false},
        {"", false},
        {"customers/1/x.y", false},
        {"customers/1?x=1", false},
        {"customers/1 2", false},
        {"customers/" + QString(190, u'1'), true}, // 200 characters
        {"customers/" + QString(191, u'1'), false}, // 201
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidResourceName(c.text), c.valid) << c.text.toStdString();
}

// A LIMIT at the end of the text, in any letter case, is rewritten as the smaller of its number
// and the cap: 500 under a cap of 200 becomes 200, while 10 and 0 stay. Without one at the end,
// the cap is appended. White space after the query is dropped, and the tabs around a matched LIMIT
// become single spaces.
TEST(GoogleAdsRules, GAQLAlwaysEndsInALimitNoLargerThanTheCap)
{
    const struct {
        const char* query;
        // Both large figures end at the cap by different routes: 9223372036854775807 is the
        // largest int64_t and is simply above it, while the 23-digit number does not fit the type
        // at all and must not wrap to something small or negative.
        int64_t cap;
        const char* expected;
    } cases[] = {
        {"SELECT campaign.id FROM campaign", 25, "SELECT campaign.id FROM campaign LIMIT 25"},
        {"SELECT a FROM b limit 500  ", 200, "SELECT a FROM b LIMIT 200"},
        {"SELECT a FROM b LIMIT 10", 200, "SELECT a FROM b LIMIT 10"},
        {"SELECT a FROM b LIMIT 0", 200, "SELECT a FROM b LIMIT 0"},
        {"SELECT a FROM b\tLiMiT\t7\n", 200, "SELECT a FROM b LIMIT 7"},
        // Not at the very end: the cap goes after the whole text.
        {"SELECT a FROM b LIMIT 5 PARAMETERS x", 50, "SELECT a FROM b LIMIT 5 PARAMETERS x LIMIT 50"},
        {"SELECT a FROM b LIMIT 99999999999999999999999", 200, "SELECT a FROM b LIMIT 200"},
        {"SELECT a FROM b LIMIT 9223372036854775807", 3, "SELECT a FROM b LIMIT 3"},
        {"SELECT a FROM bLIMIT 5", 9, "SELECT a FROM bLIMIT 5 LIMIT 9"}, // LIMIT needs white space before it
    };
    for (const auto& c : cases)
        EXPECT_EQ(applyGAQLLimit(QString::fromUtf8(c.query), c.cap), QString::fromUtf8(c.expected)) << c.query;
}

// The reader trims the text, turns the newline into a space and wants SELECT, in either case, with
// white space after it. A semicolon is refused, so a second statement cannot follow. Blank text
// and a number count as missing, not invalid. "SELECT " is 7 characters, so 3,993 more make
// exactly 4,000, the longest query taken.
TEST(GoogleAdsRules, QueryArgumentIsOneSelectStatement)
{
    // The arguments are objects rather than JSON text here because the two length cases are built
    // from repeated characters.
    const struct {
        QJsonObject arguments;
        Expected<QString, Args> expected;
    } cases[] = {
        {json(R"({"query": "select campaign.id\nFROM campaign"})"), QStringLiteral("select campaign.id FROM campaign")},
        {json(R"({"query": "  SELECT a FROM b  "})"), QStringLiteral("SELECT a FROM b")},
        {json(R"({"query": "SELECT a FROM b; DROP"})"), unexpected(invalid("query"))},
        {json(R"({"query": "SELECTa FROM b"})"), unexpected(invalid("query"))},
        {json(R"({"query": "UPDATE campaign"})"), unexpected(invalid("query"))},
        {json(R"({"query": "   "})"), unexpected(missing("query"))},
        {json(R"({"query": 7})"), unexpected(missing("query"))},
        {json(R"({})"), unexpected(missing("query"))},
        {QJsonObject{{"query", "SELECT " + QString(3993, u'a')}}, "SELECT " + QString(3993, u'a')}, // 4,000
        {QJsonObject{{"query", "SELECT " + QString(3994, u'a')}}, unexpected(invalid("query"))}, // 4,001
    };
    // The failure text is cut to 80 bytes, or the two 4,000-character cases would fill the log.
    for (const auto& c : cases)
        EXPECT_EQ(googleAdsQueryArgument(c.arguments), c.expected) << QJsonDocument(c.arguments).toJson().left(80).toStdString();
}

// Amount readers look at several spellings. Null counts as absent, and both whole numbers and
// digit strings count as figures, so 3e6 and "2500000" are read. When more than one spelling is
// present they must agree, and the result must lie from 1 to 1,000,000,000,000.
TEST(GoogleAdsRules, ArgumentReadersTakeTheirAliasesAndRefuseBadValues)
{
    using Amount = GoogleAdsAmount;
    const struct {
        const char* arguments;
        // The result carries the key together with the figure, because the approval card shows the
        // figure under the spelling it was read from. When two spellings agree on 7, amount_micros
        // is the key kept; when it is null, amountMicros is.
        Expected<Amount, Args> expected;
    } budgets[] = {
        {R"({"amount_micros": "2500000"})", Amount{"amount_micros", 2'500'000}},
        {R"({"amount_micros": 3e6})", Amount{"amount_micros", 3'000'000}},
        {R"({"daily_budget_micros": 9})", Amount{"daily_budget_micros", 9}},
        {R"({"budget_micros": 1000000000000})", Amount{"budget_micros", 1'000'000'000'000}},
        {R"({"amount_micros": 7, "amountMicros": "7", "budget": "20 EUR"})", Amount{"amount_micros", 7}},
        {R"({"amount_micros": null, "amountMicros": 4})", Amount{"amountMicros", 4}},
        // Readers could take different figures from these, so none is taken.
        {R"({"amount_micros": "lots", "budget_micros": 50000000000})", unexpected(Args::ambiguous("amount_micros"))},
        {R"({"amount_micros": 1.5, "daily_budget_micros": 9})", unexpected(Args::ambiguous("amount_micros"))},
        {R"({"amount_micros": true, "amountMicros": 5})", unexpected(Args::ambiguous("amount_micros"))},
        {R"({"amount_micros": 5000000, "budget_micros": 9000000})", unexpected(Args::ambiguous("amount_micros"))},
        {R"({"amount_micros": 0})", unexpected(invalid("amount_micros"))},
        {R"({"amount_micros": 1000000000001})", unexpected(invalid("amount_micros"))},
        {R"({"amount_micros": -5})", unexpected(invalid("amount_micros"))},
        {R"({"amount_micros": true})", unexpected(missing("amount_micros"))},
        {R"({"budget": 5})", unexpected(missing("amount_micros"))},
        {R"({})", unexpected(missing("amount_micros"))},
    };
    // The plain "budget" key is not read as an amount: alone it leaves the amount missing, and
    // beside two agreeing figures it causes no conflict. A flag behaves differently by company:
    // alone it is missing, next to a real figure it makes the amount ambiguous.
    for (const auto& c : budgets)
        EXPECT_EQ(googleAdsAmountArgument(json(c.arguments)), c.expected) << c.arguments;

    // The channel type is put in upper case and defaults to SEARCH when absent. A type outside the
    // accepted ones fails and does not fall back to that default.
    EXPECT_EQ(channelTypeArgument(json(R"({"channel_type": "display"})")), Text("DISPLAY"));
    EXPECT_EQ(channelTypeArgument(json(R"({})")), Text("SEARCH"));
    EXPECT_EQ(channelTypeArgument(json(R"({"channel_type": "video"})")), textFails(invalid("channel_type")));
    // Status is trimmed and put in upper case too, but has no default: a call that leaves it out
    // fails as missing. REMOVED is refused, so this argument cannot be used to remove something.
    EXPECT_EQ(statusArgument(json(R"({"status": " paused "})")), Text("PAUSED"));
    EXPECT_EQ(statusArgument(json(R"({"status": "REMOVED"})")), textFails(invalid("status")));
    EXPECT_EQ(statusArgument(json(R"({})")), textFails(missing("status")));

    const struct {
        QJsonObject arguments;
        Expected<QString, Args> expected;
    } urls[] = {
        {json(R"({"final_url": "HTTPS://shop.example/x"})"), QStringLiteral("HTTPS://shop.example/x")},
        {json(R"({"final_url": "http://shop.example/"})"), unexpected(invalid("final_url"))},
        {json(R"({"final_url": "https:///path"})"), unexpected(invalid("final_url"))},
        {QJsonObject{{"final_url", "https://a.example/" + QString(1982, u'a')}}, "https://a.example/" + QString(1982, u'a')},
        {QJsonObject{{"final_url", "https://a.example/" + QString(1983, u'a')}}, unexpected(invalid("final_url"))},
        {json(R"({})"), unexpected(missing("final_url"))},
    };
    for (const auto& c : urls)
        EXPECT_EQ(finalURLArgument(c.arguments), c.expected);

    // Entries are trimmed, and blank ones and those that are not strings are dropped without an
    // error. A lone string is not taken as a list of one. Since the result is a plain list, a
    // caller sees the same empty list for a wrong type as for no usable entries.
    EXPECT_EQ(stringArrayArgument(QStringLiteral("headlines"), json(R"({"headlines": [" a ", "", 3, "b", null]})")),
              (QStringList{"a", "b"}));
    EXPECT_TRUE(stringArrayArgument(QStringLiteral("headlines"), json(R"({"headlines": "a"})")).isEmpty());

    // This customer is used only when a bare campaign id has to be completed into a resource name,
    // as in "123-456" to customers/1234567890/campaigns/123456.
    const QString customer = QStringLiteral("1234567890");
    const struct {
        const char* arguments;
        Expected<QString, Args> expected;
    } campaigns[] = {
        {R"({"campaign_id": "123-456"})", QStringLiteral("customers/1234567890/campaigns/123456")},
        {R"({"campaignId": "77"})", QStringLiteral("customers/1234567890/campaigns/77")},
        {R"({"campaign_id": "12a"})", unexpected(invalid("campaign_id"))},
        {R"({})", unexpected(missing("campaign_id"))},
        {R"({"campaign_resource_name": "customers/9/campaigns/8", "campaign_id": "1"})", QStringLiteral("customers/9/campaigns/8")},
        {R"({"campaign_resource_name": "customers/9/../8", "campaign_id": "1"})", unexpected(invalid("campaign_resource_name"))},
    };
    // A campaign_resource_name wins over campaign_id and is returned as written. If it is
    // malformed the call fails under that name; the reader does not fall back to the id "1" beside
    // it, which could point at another campaign.
    for (const auto& c : campaigns)
        EXPECT_EQ(campaignResourceNameArgument(json(c.arguments), customer), c.expected) << c.arguments;

    // The first spelling that holds text which is not blank decides. A number or blank text is
    // passed over for the next spelling, but text that is present and malformed, such as "12x",
    // ends the search with an error.
    const struct {
        const char* arguments;
        Expected<QString, Args> expected;
    } customers[] = {
        {R"({"customer_id": "123-456-7890"})", QStringLiteral("1234567890")},
        {R"({"customer_id": 1234567890, "customerId": "55"})", QStringLiteral("55")}, // a number is no text
        {R"({"customer_id": "  ", "accountId": "66"})", QStringLiteral("66")},
        {R"({"customer_id": "12x"})", unexpected(invalid("customer_id"))},
        {R"({})", unexpected(missing("customer_id"))},
    };
    for (const auto& c : customers)
        EXPECT_EQ(customerIDArgument(json(c.arguments)), c.expected) << c.arguments;
    using Login = Expected<std::optional<QString>, Args>;
    // A login customer is optional, so the result has three outcomes: an id, a success holding
    // nullopt when none is given, and an error for bad text. The nested type keeps the last two
    // apart, and "mcc" is not quietly treated as absent.
    EXPECT_EQ(loginCustomerIDArgument(json(R"({"manager_id": "1-2"})")), Login(std::optional<QString>("12")));
    EXPECT_EQ(loginCustomerIDArgument(json(R"({})")), Login(std::optional<QString>()));
    EXPECT_EQ(loginCustomerIDArgument(json(R"({"login_customer_id": "mcc"})")), Login(unexpected(invalid("login_customer_id"))));

    // Row caps never fail in these cases. A whole number, or text holding one, is clamped to 1
    // through 200, so 0 and "-3" give 1 and 500 gives 200. A value such as 2.5 or "x" is skipped
    // for the next spelling, and the default of 25 passed below applies when none can be read.
    const struct {
        const char* arguments;
        int64_t expected;
    } caps[] = {
        {R"({})", 25}, {R"({"limit": 0})", 1}, {R"({"limit": 500})", 200}, {R"({"limit": "40"})", 40},
        {R"({"limit": 2.5, "pageSize": 7})", 7}, {R"({"limit": 2.5})", 25}, {R"({"limit": "x", "pageSize": "-3"})", 1},
    };
    for (const auto& c : caps)
        EXPECT_EQ(rowCapArgument(json(c.arguments), 25), c.expected) << c.arguments;
}

// The status picks the kind of error: 400 and 403 are denied, the other statuses here are
// unavailable. The answer's own message replaces the general sentence except for 401 and 429,
// whose fixed advice stays even when a message came with them. An empty message, or an "error"
// that is not an object, counts as no message.
TEST(GoogleAdsRules, StatusesBecomeSentencesWithTheAPIsOwnMessageCut)
{
    using E = PluginGatewayError;
    // 450 characters are more than the 400 kept. The "Google Ads: " prefix is added outside that
    // count, and nothing marks the place of the cut.
    const QString longMessage = QString(450, u'm');
    const QJsonObject withMessage{{"error", QJsonObject{{"message", longMessage}}}};
    const QString cut = QStringLiteral("Google Ads: ") + QString(400, u'm');
    const QJsonObject none;
    const struct {
        int status;
        QJsonObject answer;
        PluginGatewayError expected;
    } cases[] = {
        {400, withMessage, E::denied(cut)},
        {400, none, E::denied("Google Ads rejected this request.")},
        {401, withMessage, E::unavailable("Reconnect Google Ads on the Plugins screen.")},
        {403, none, E::denied("Google Ads refused this action for the connected account. Check the developer token's access level.")},
        {403, withMessage, E::denied(cut)},
        {429, withMessage, E::unavailable("Google Ads is rate-limiting this computer. Try again shortly.")},
        {503, none, E::unavailable("Google Ads returned HTTP 503.")},
        {503, withMessage, E::unavailable(cut)},
        {204, none, E::unavailable("Google Ads returned HTTP 204.")},
        {302, json(R"({"error": {"message": ""}})"), E::unavailable("Google Ads returned HTTP 302.")},
        {400, json(R"({"error": "bad"})"), E::denied("Google Ads rejected this request.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(googleAdsStatusError(c.status, c.answer), c.expected) << c.status;
    // Characters, not UTF-16 units: an emoji at the cut is kept whole.
    const QString emoji = QString(399, u'a') + QStringLiteral("👍🏽tail");
    // The thumbs-up and its skin tone are two code points and four UTF-16 units, yet count as one
    // character. After 399 letters it is the 400th and is kept whole, while "tail" is dropped. A
    // cut by units would split a surrogate pair.
    EXPECT_EQ(googleAdsErrorMessage(QJsonObject{{"error", QJsonObject{{"message", emoji}}}}),
              QStringLiteral("Google Ads: ") + QString(399, u'a') + QStringLiteral("👍🏽"));

    using Body = Expected<QJsonObject, PluginGatewayError>;
    // An empty body is a success with an empty object, not a malformed answer. A body with content
    // must be a JSON object: valid JSON of another shape, such as [1] or "x", fails just as HTML
    // does.
    EXPECT_EQ(googleAdsSuccessBody(""), Body(QJsonObject()));
    EXPECT_EQ(googleAdsSuccessBody(R"({"a":1})"), Body(json(R"({"a":1})")));
    for (const QByteArray& body : {QByteArray("<html>"), QByteArray("[1]"), QByteArray("\"x\"")})
        EXPECT_EQ(googleAdsSuccessBody(body), bodyFails(E::unavailable("Google Ads returned a malformed payload."))) << body.constData();

    EXPECT_EQ(firstResourceName(json(R"({"results": [{"resourceName": "customers/1/campaigns/2"}, {}]})")),
              std::optional<QString>("customers/1/campaigns/2"));
    // An absent or empty list, an entry that is not an object and an empty name give nullopt, so a
    // caller does not receive an empty string as if it were a resource name.
    for (const char* answer : {R"({})", R"({"results": []})", R"({"results": [1]})", R"({"results": [{"resourceName": ""}]})"})
        EXPECT_EQ(firstResourceName(json(answer)), std::nullopt) << answer;
}

// The setting is one "host:port" text that is split for different readers. The role's host and the
// allowed list hold the bare host, while the base address keeps the port and the policy carries it
// as a number.
TEST(GoogleAdsRules, APIHostMayCarryAPortThatOnlyTheBaseKeeps)
{
    const auto settings = PluginEndpointSettings::fromJson(R"({"googleads": {"hosts": {"googleAdsAPI": "127.0.0.1:8443"}}})");
    EXPECT_EQ(settings.hostsByRole(PluginID::googleads).value("googleAdsAPI"), QStringLiteral("127.0.0.1"));
    const GoogleAdsAPI api = GoogleAdsAPI::fromSettings(settings);
    EXPECT_EQ(api.base, QStringLiteral("https://127.0.0.1:8443/v25/"));
    EXPECT_EQ(api.policy.allowedHosts, QStringList{"127.0.0.1"});
    EXPECT_EQ(api.policy.loopbackPort, 8443);
    // Naming a loopback host with a port does not permit plain HTTP; the base stays https.
    EXPECT_FALSE(api.policy.allowLoopbackHTTP);
    EXPECT_EQ(googleAdsURL(api, "customers:listAccessibleCustomers"),
              URL("https://127.0.0.1:8443/v25/customers:listAccessibleCustomers"));
    // Dot segments are refused because the address would no longer mean what was written: this
    // path would resolve to /v25/v1/x, with the customer gone from it.
    EXPECT_FALSE(googleAdsURL(api, "customers/1/../../v1/x"));

    // Without a port in the authority the policy holds nullopt for it, rather than 0 or the https
    // default.
    const GoogleAdsAPI plain = GoogleAdsAPI::fromAuthority("googleads.example.test");
    EXPECT_EQ(plain.base, QStringLiteral("https://googleads.example.test/v25/"));
    EXPECT_EQ(plain.policy.loopbackPort, std::nullopt);
    // fromAuthority itself reports no error. An empty authority, one with a path or a user part,
    // or a port that is not a number shows up as a denied error once an address is asked for, so
    // callers must check the result of googleAdsURL.
    for (const char* bad : {"", "a.test/x", "user@a.test", "a.test:http"})
        EXPECT_EQ(googleAdsURL(GoogleAdsAPI::fromAuthority(bad), "customers"),
                  urlFails(PluginGatewayError::denied("Quorvantel refused to build a Google Ads URL."))) << bad;
}

// The tool name is matched without its "__" prefixes and without regard to case, then has to be a
// known name in full: googleads_search is a read, googleads_search_all is unclassified. The upload
// and payment names are blocked outright, even when the name begins like a listing.
TEST(GoogleAdsRules, PolicySortsReadsWritesAndSpend)
{
    using Risk = PluginToolRisk;
    // These two risks separate the spend cases: a write that goes to the user for approval, and
    // one that is blocked before that because its arguments state no usable amount.
    const Risk approval = Risk::externalWrite(kGoogleAdsSpendApprovalText);
    const Risk unstated = Risk::blocked(kGoogleAdsSpendUnstatedText);
    const struct {
        const char* name;
        // nullopt and an empty object differ. With nullopt there are no arguments to judge, so
        // googleads_set_status is sorted by name and needs approval. With {} the arguments are
        // known to state no amount, and the same tool is blocked. An amount of 0 is out of range
        // and counts as unstated.
        std::optional<QJsonObject> arguments;
        Risk expected;
    } cases[] = {
        {"googleads_search", std::nullopt, Risk::safeRead()},
        {"mcp__quorvantel_plugins__googleads__googleads_search", json("{}"), Risk::safeRead()},
        {"GOOGLEADS_SEARCH", json("{}"), Risk::safeRead()},
        {"googleads__googleads_get_campaigns", json("{}"), Risk::safeRead()},
        {"googleads_search_all", json("{}"), Risk::unknown(kGoogleAdsUnclassifiedText)},
        {"googleads_upload_offline_user_data", json("{}"), Risk::blocked(kGoogleAdsBlockedText)},
        {"googleads_list_customers_payment", json("{}"), Risk::blocked(kGoogleAdsBlockedText)},
        {"googleads_create_ad", json(R"({"budget": 0})"), Risk::externalWrite(kGoogleAdsCreatesPausedText)},
        {"googleads_set_status", std::nullopt, approval},
        {"googleads_set_status", json("{}"), unstated},
        {"googleads_set_status", json(R"({"amount_micros": 0, "budget": "  "})"), unstated},
        {"googleads_set_status", json(R"({"amount_micros": 5000000})"), approval},
        {"googleads_set_status", json(R"({"amountMicros": "5000000"})"), approval},
        // Only an amount the request reads passes: a figure under another key would be shown
        // on the card without being sent.
        {"googleads_set_status", json(R"({"daily_budget_cents": 1})"), unstated},
        {"googleads_set_status", json(R"({"amount_micros": true})"), unstated}, // a flag states no amount
        {"googleads_update_budget", json(R"({"budget": "12"})"), unstated},
        {"googleads_update_budget", json(R"({"amountMicros": -1, "lifetime_budget": "12"})"), unstated},
        {"googleads_update_budget", json(R"({"amount_micros": "abc", "budget_micros": 50000000000})"),
         Risk::blocked(kGoogleAdsAmbiguousAmountText)},
        {"googleads_delete_everything", std::nullopt, Risk::unknown(kGoogleAdsUnclassifiedText)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyGoogleAdsTool(QString::fromLatin1(c.name), c.arguments), c.expected) << c.name;
}

// The card lists its fields in a fixed order, customer first and amount last, although QJsonObject
// keeps its keys sorted and would put amount_micros first. An argument outside the listed fields,
// such as "note", is left out.
TEST(GoogleAdsRules, ApprovalCardNamesTheTargetAndMarksTheAgentsFigure)
{
    // The separator comes from the shared summary code, so these expectations follow it if it
    // changes. The mark belongs to the amount alone and appears only when a figure is shown.
    const QString dot = kArgumentSummarySeparator;
    const QString mark = QStringLiteral(" (the agent's figure, not checked with Google Ads)");
    const struct {
        const char* arguments;
        QString expected;
    } cases[] = {
        {R"({"customer_id": "123", "campaign_id": "9", "status": "ENABLED", "amount_micros": 5000000, "note": "x"})",
         "tool" + dot + "customer_id: 123" + dot + "campaign_id: 9" + dot + "status: ENABLED" + dot + "amount_micros: 5000000" + mark},
        // The figure shown is the one sent, under the key it was read from.
        {R"({"customer_id": "123", "budget_resource_name": "customers/123/campaignBudgets/4", "budget": "20 EUR", "budget_micros": "7000000"})",
         "tool" + dot + "customer_id: 123" + dot + "budget_resource_name: customers/123/campaignBudgets/4" + dot + "budget_micros: 7000000" + mark},
        // No figure when the amounts disagree or none is sent.
        {R"({"customer_id": "1", "amount_micros": "5 USD", "budget_micros": 50000000000})", "tool" + dot + "customer_id: 1"},
        {R"({"customer_id": "1", "budget": "20 EUR", "amount_micros": 0})", "tool" + dot + "customer_id: 1"},
        // A flag passed no gate, so no figure is shown.
        {R"({"customer_id": "1", "status": "PAUSED", "amount_micros": true})", "tool" + dot + "customer_id: 1" + dot + "status: PAUSED"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summarizeToolArguments("tool", "googleads", json(c.arguments)), c.expected) << c.arguments;
    // Arguments that are not an object yield no summary at all, which differs from a summary
    // without fields.
    EXPECT_EQ(googleAdsApprovalSummary(QJsonValue(QJsonArray{})), std::nullopt);
}
