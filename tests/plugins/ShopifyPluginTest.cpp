// Shopify's credential parser, GraphQL client, connector, tools and policy over a recording
// transport: what would go to the shop, and what the builder or the agent reads back.
#include "plugins/PluginToolNames.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/ShopifyPlugin.h"

#include "RecordingHTTPTransport.h"
#include "ToolPolicyRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using namespace Qt::StringLiterals;
using qv::test::RecordingHTTPTransport;

namespace {

const ShopifySettings kSettings{u".myshopify.com"_s, u"shpat_"_s};
const ShopifyCredentials kAcme{u"acme.myshopify.com"_s, u"shpat_abc123"_s};
const QString kEndpoint = u"https://acme.myshopify.com/admin/api/2026-07/graphql.json"_s;
const QString kRejectedKey = u"Shopify rejected this key. Use Settings \u2192 Apps \u2192 Develop apps \u2192 API credentials. Paste "
                             "store.myshopify.com:shpat_\u2026"_s;
const QString kBadShop = u"The shop must be a *.myshopify.com domain (for example acme.myshopify.com)."_s;
const QString kBlocked = u"Refunds, captures, billing charges, and deleting the shop, a theme, or staff are blocked in this release."_s;
const QString kUnexpectedHost = u"Quorvantel refused a plugin request to an unexpected host."_s;
const QDateTime kNow = QDateTime(QDate(2026, 12, 18), QTime(5, 6, 7), Qt::UTC);

QJsonObject object(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

class ShopifyTest : public ::testing::Test {
protected:
    ShopifyClient client() { return ShopifyClient{kSettings, transport}; }

    Expected<QJsonObject, ShopifyFailure> graphQL(const QString& document, const QJsonObject& variables = {})
    {
        std::optional<Expected<QJsonObject, ShopifyFailure>> answer;
        client().graphQL(kAcme, document, variables, &context, [&](auto result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(unexpected(ShopifyFailure(PluginConnectionError::unreachable(u"no answer"_s))));
    }

    Expected<MCPCallToolResult, PluginCallFailure> call(const QString& name, std::optional<QJsonObject> arguments)
    {
        ShopifyRESTPlugin plugin(kAcme, client(), [] { return kNow; });
        std::optional<Expected<MCPCallToolResult, PluginCallFailure>> answer;
        plugin.callTool(name, arguments, [&](auto result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(unexpected(PluginCallFailure(PluginGatewayError::unavailable(u"no answer"_s))));
    }

    // The body the last request sent.
    QJsonObject sentBody() const
    {
        EXPECT_FALSE(transport->sent.isEmpty());
        return transport->sent.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(transport->sent.last().body).object();
    }

    std::shared_ptr<RecordingHTTPTransport> transport = std::make_shared<RecordingHTTPTransport>();
    QObject context;
};

} // namespace

TEST(ShopifyCredentials, ParsesTheShopAndTokenOrSaysWhatIsWrong)
{
    using E = PluginConnectionError;
    const struct {
        const char* pasted;
        std::optional<ShopifyCredentials> parsed;
        std::optional<E> failure;
    } rows[] = {
        {" HTTPS://Acme-2.MyShopify.com : shpat_AbC:d \n", ShopifyCredentials{u"acme-2.myshopify.com"_s, u"shpat_AbC:d"_s}, {}},
        {"acme.myshopify.com:shpat_x", ShopifyCredentials{u"acme.myshopify.com"_s, u"shpat_x"_s}, {}},
        {"  \n", {}, E::emptySecret()},
        {"http://acme.myshopify.com:shpat_x", {}, E::rejected(u"Shopify shop URLs must use HTTPS."_s)},
        {"acme.myshopify.com shpat_x", {}, E::rejected(u"Paste the shop as store.myshopify.com:shpat_\u2026"_s)},
        {"acme.myshopify.com:shpat_", {}, E::rejected(u"The token must be an Admin API access token (shpat_\u2026)."_s)},
        {"acme.myshopify.com:shpca_x", {}, E::rejected(u"The token must be an Admin API access token (shpat_\u2026)."_s)},
        {"https://acme.myshopify.com/admin:shpat_x", {}, E::rejected(kBadShop)},
        {"me@acme.myshopify.com:shpat_x", {}, E::rejected(kBadShop)},
        {"acme.example.com:shpat_x", {}, E::rejected(kBadShop)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pasted);
        const auto parsed = ShopifyCredentials::parse(QString::fromUtf8(row.pasted), kSettings);
        if (row.parsed) {
            ASSERT_TRUE(parsed) << parsed.error().description().toStdString();
            EXPECT_EQ(*parsed, *row.parsed);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), *row.failure);
        }
    }
}

TEST(ShopifyCredentials, OnlySingleLabelStoresPassTheHostRule)
{
    const struct {
        const char* host;
        bool passes;
    } rows[] = {
        {"acme.myshopify.com", true},   {"a.myshopify.com", true},        {"a-1-b.myshopify.com", true},
        {"Acme.myshopify.com", true},   {".myshopify.com", false},        {"-acme.myshopify.com", false},
        {"acme-.myshopify.com", false}, {"ac.me.myshopify.com", false},   {"ac_me.myshopify.com", false},
        {"acmé.myshopify.com", false},  {"acme.myshopify.com.evil", false}, {"acme.myshopify.co", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(kSettings.isShopHost(QString::fromUtf8(row.host)), row.passes) << row.host;
    EXPECT_FALSE(ShopifySettings{}.isShopHost(u"acme"_s)) << "no suffix setting, no shop";
}

TEST_F(ShopifyTest, ARequestGoesToTheShopsEndpointWithTheToken)
{
    transport->answer(200, R"({"data":{"shop":{"name":"Acme"}},"errors":[{"message":"ignored"}]})");
    const auto data = graphQL(u"query Q { shop { name } }"_s);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, object(R"({"shop":{"name":"Acme"}})"));
    ASSERT_EQ(transport->sent.size(), 1);
    const PinnedHttpRequest& sent = transport->sent.first();
    EXPECT_EQ(sent.url, kEndpoint);
    EXPECT_EQ(sent.method, "POST");
    const PinnedHttpHeaders headers{{"X-Shopify-Access-Token", "shpat_abc123"}, {"Content-Type", "application/json"}, {"Accept", "application/json"}};
    EXPECT_EQ(sent.headers, headers);
    EXPECT_EQ(sent.body, R"({"query":"query Q { shop { name } }"})") << "no variables key without variables";

    graphQL(u"query Q($id: ID!) { product(id: $id) { id } }"_s, QJsonObject{{u"id"_s, u"gid://1"_s}});
    EXPECT_EQ(sentBody().value(u"variables"_s).toObject(), (QJsonObject{{u"id"_s, u"gid://1"_s}}));
}

TEST_F(ShopifyTest, BlockedDocumentsAreRefusedBeforeAnythingIsSent)
{
    for (const QString& document : {u"mutation { refundCreate(input: $i) { refund { id } } }"_s, u"mutation { REFUND }"_s,
                                    u"mutation { app_subscription_create }"_s, u"mutation { appSubscriptionCreate }"_s,
                                    u"mutation { orderCapture }"_s, u"mutation { delete_Shop }"_s, u"mutation { themeDelete(id: 1) }"_s,
                                    u"mutation { staff_Delete }"_s, u"mutation { appUsageRecordCreate }"_s}) {
        SCOPED_TRACE(document.toStdString());
        const auto data = graphQL(document);
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error(), ShopifyFailure(PluginGatewayError::denied(kBlocked)));
    }
    EXPECT_TRUE(transport->sent.isEmpty());
}

TEST_F(ShopifyTest, AnswersMapToTheirSentences)
{
    using E = PluginConnectionError;
    const struct {
        int status;
        const char* body;
        std::optional<E> failure; // none: the data object {"x":1}
    } rows[] = {
        {200, R"({"data":{"x":1}})", {}},
        {201, R"({"data":{"x":1}})", {}},
        {204, R"({"data":{"x":1}})", E::rejected(kRejectedKey)},
        {401, "", E::rejected(kRejectedKey)},
        {402, "", E::rejected(kRejectedKey)},
        {403, "", E::rejected(kRejectedKey)},
        {404, "", E::rejected(kRejectedKey)},
        {429, "", E::unreachable(u"Shopify asked Quorvantel to slow down. Try again in a moment."_s)},
        {500, "", E::unreachable(u"Shopify had a server error. Try again."_s)},
        {503, "", E::unreachable(u"Shopify had a server error. Try again."_s)},
        {200, "<html>", E::rejected(u"Shopify returned an unreadable response."_s)},
        {200, "[]", E::rejected(u"Shopify returned an unreadable response."_s)},
        {200, R"({"data":null})", E::rejected(kRejectedKey)},
        {200, R"({"errors":[{"code":1},{"message":"Invalid API key"}]})", E::rejected(u"Shopify rejected this key. Invalid API key"_s)},
        {200, R"({"errors":[{"message":""},{"message":"later"}]})", E::rejected(u"Shopify rejected this key. "_s)},
        {200, R"({"errors":[{"code":1}]})", E::rejected(kRejectedKey)},
        {200, R"({"errors":["text",{"message":"m"}]})", E::rejected(kRejectedKey)},
        {200, R"({"errors":"bad"})", E::rejected(kRejectedKey)},
        {200, R"({})", E::rejected(kRejectedKey)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.body);
        transport->answer(row.status, row.body);
        const auto data = graphQL(u"query Q { x }"_s);
        if (!row.failure) {
            ASSERT_TRUE(data);
            EXPECT_EQ(*data, (QJsonObject{{u"x"_s, 1}}));
        } else {
            ASSERT_FALSE(data);
            EXPECT_EQ(data.error(), ShopifyFailure(*row.failure));
        }
    }
}

TEST_F(ShopifyTest, AnAnswerFromAnotherHostIsRefusedWhateverItsStatus)
{
    for (const QString& finalURL : {u"https://evil.example/admin/api/2026-07/graphql.json"_s,
                                    u"http://acme.myshopify.com/admin/api/2026-07/graphql.json"_s,
                                    u"https://other.myshopify.com/admin/api/2026-07/graphql.json"_s, QString()}) {
        SCOPED_TRACE(finalURL.toStdString());
        transport->script = [finalURL](const PinnedHttpRequest&) {
            return PinnedHttpResult(PinnedHttpResponse{200, {}, R"({"data":{"shop":{}}})", finalURL});
        };
        const auto data = graphQL(u"query Q { shop { name } }"_s);
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error(), ShopifyFailure(PluginConnectionError::rejected(kUnexpectedHost)));
    }
    // A transfer that failed is the network's; a refused hop keeps its words.
    transport->script = [](const PinnedHttpRequest&) { return PinnedHttpResult(unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::transfer, u"reset"_s})); };
    EXPECT_EQ(graphQL(u"query Q { x }"_s).error(), ShopifyFailure(PluginConnectionError::unreachable(u"Couldn't reach Shopify. Try again."_s)));
}

TEST_F(ShopifyTest, TheConnectorLabelsTheAccountWithTheShop)
{
    const struct {
        const char* body;
        std::optional<PluginAccount> account;
        std::optional<QString> refusal;
    } rows[] = {
        {R"({"data":{"shop":{"name":"Acme Goods"}}})", PluginAccount{u"acme.myshopify.com"_s, u"Acme Goods"_s}, {}},
        {R"({"data":{"shop":{"name":"ACME.myshopify.com"}}})", PluginAccount{u"acme.myshopify.com"_s, u"Connected through Quorvantel"_s}, {}},
        {R"({"data":{"shop":{"name":""}}})", PluginAccount{u"acme.myshopify.com"_s, u"Connected through Quorvantel"_s}, {}},
        {R"({"data":{"shop":{}}})", PluginAccount{u"acme.myshopify.com"_s, u"Connected through Quorvantel"_s}, {}},
        {R"({"data":{"shop":null}})", {}, kRejectedKey},
        {R"({"data":{}})", {}, kRejectedKey},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        transport->answer(200, row.body);
        ShopifyConnector connector(client());
        std::optional<Expected<PluginAccount, PluginConnectionError>> answer;
        connector.check(u"acme.myshopify.com:shpat_abc123"_s, [&](auto result) { answer = std::move(result); });
        ASSERT_TRUE(answer.has_value());
        if (row.account) {
            ASSERT_TRUE(*answer);
            EXPECT_EQ(answer->value(), *row.account);
        } else {
            ASSERT_FALSE(*answer);
            EXPECT_EQ(answer->error(), PluginConnectionError::rejected(*row.refusal));
        }
    }
    EXPECT_EQ(sentBody(), (QJsonObject{{u"query"_s, shopifyToolDocument(0)}}));
    EXPECT_EQ(shopifyToolDocument(0),
              u"query QuorvantelShop {\n  shop {\n    name\n    myshopifyDomain\n    plan { displayName }\n    currencyCode\n    ianaTimezone\n  }\n}"_s);

    // A credential that does not parse sends nothing.
    transport->sent.clear();
    ShopifyConnector connector(client());
    std::optional<Expected<PluginAccount, PluginConnectionError>> answer;
    connector.check(u"acme.myshopify.com:token"_s, [&](auto result) { answer = std::move(result); });
    ASSERT_TRUE(answer && !*answer);
    EXPECT_TRUE(transport->sent.isEmpty());
}

TEST(ShopifyArguments, NumbersAreReadTheWayTheToolsNeedThem)
{
    const auto integer = [](QJsonValue value) { return shopifyIntegerArgument(QJsonObject{{u"n"_s, value}}, u"n"_s); };
    EXPECT_EQ(integer(7.9), 7);
    EXPECT_EQ(integer(-7.9), -7);
    EXPECT_EQ(integer(u" 40 "_s), 40);
    EXPECT_EQ(integer(u"+3"_s), 3);
    EXPECT_EQ(integer(u"-9223372036854775808"_s), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(integer(u"9223372036854775808"_s), std::nullopt);
    EXPECT_EQ(integer(u"4.0"_s), std::nullopt);
    EXPECT_EQ(integer(u"1e3"_s), std::nullopt);
    EXPECT_EQ(integer(1e300), std::nullopt);
    EXPECT_EQ(integer(true), std::nullopt);

    const auto number = [](QJsonValue value) { return shopifyNumberArgument(QJsonObject{{u"n"_s, value}}, u"n"_s); };
    EXPECT_EQ(number(u" 15 "_s), 15.0);
    EXPECT_EQ(number(u"0x1p4"_s), 16.0);
    EXPECT_EQ(number(u"-.5e1"_s), -5.0);
    EXPECT_EQ(number(u"INF"_s), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(number(u"nan"_s).value_or(0)));
    EXPECT_EQ(number(u"1e999"_s), std::numeric_limits<double>::infinity());
    for (const QString& bad : {u""_s, u"15%"_s, u"0x"_s, u"0xinf"_s, u"+-1"_s, u"1,5"_s, u"\uFF11\uFF15"_s})
        EXPECT_EQ(number(bad), std::nullopt) << bad.toStdString();
}

TEST_F(ShopifyTest, ArgumentsBecomeTheToolsVariables)
{
    const char* missingID = "Missing id.";
    const char* percentRange = "percent must be between 1 and 100.";
    const char* draftText = "Draft orders need variantId, or title plus price.";
    const struct {
        const char* tool;
        const char* arguments;
        const char* variables; // what is sent, or nullptr when refused
        const char* refusal = nullptr;
    } rows[] = {
        {"shopify_get_shop", nullptr, "{}"},
        {"shopify_list_products", nullptr, R"({"first":10})"},
        {"shopify_list_products", R"({"first":" 40 ","query":" tag:new "})", R"({"first":25,"query":"tag:new"})"},
        {"shopify_list_orders", R"({"first":0})", R"({"first":1})"},
        {"shopify_list_orders", R"({"first":-3})", R"({"first":1})"},
        {"shopify_list_orders", R"({"first":7.9,"query":""})", R"({"first":7})"},
        {"shopify_get_product", R"({"id":"   "})", nullptr, missingID},
        {"shopify_get_inventory", R"({"id":"gid://shopify/InventoryItem/1"})", R"({"id":"gid://shopify/InventoryItem/1"})"},
        {"shopify_create_product", R"({"title":"Mug","description":"<b>Big</b>","status":"draft","vendor":"V","productType":"Cup"})",
         R"({"product":{"descriptionHtml":"<b>Big</b>","productType":"Cup","status":"DRAFT","title":"Mug","vendor":"V"}})"},
        {"shopify_create_product", R"({"status":"ACTIVE"})", nullptr, "Missing title."},
        {"shopify_update_product", R"({"id":"gid://p/1","status":"active","vendor":"ignored"})", R"({"product":{"id":"gid://p/1","status":"ACTIVE"}})"},
        {"shopify_update_inventory", R"({"inventoryItemId":"i","locationId":"l","delta":"-4"})",
         R"({"input":{"changes":[{"delta":-4,"inventoryItemId":"i","locationId":"l"}],"name":"available","reason":"correction"}})"},
        {"shopify_update_inventory", R"({"locationId":"l"})", nullptr, "Missing delta."},
        {"shopify_update_inventory", R"({"delta":2,"locationId":"l"})", nullptr, "Missing inventoryItemId."},
        {"shopify_create_discount", R"({"title":"Sale","code":"SALE","percent":"15"})",
         R"({"basicCodeDiscount":{"code":"SALE","customerGets":{"items":{"all":true},"value":{"percentage":0.15}},)"
         R"("customerSelection":{"all":true},"startsAt":"2026-12-18T05:06:07Z","title":"Sale"}})"},
        {"shopify_create_discount", R"({"title":"All","code":"ALL","percent":100})",
         R"({"basicCodeDiscount":{"code":"ALL","customerGets":{"items":{"all":true},"value":{"percentage":1}},)"
         R"("customerSelection":{"all":true},"startsAt":"2026-12-18T05:06:07Z","title":"All"}})"},
        {"shopify_create_discount", R"({"title":"T","code":"C","percent":100.5})", nullptr, percentRange},
        {"shopify_create_discount", R"({"title":"T","code":"C","percent":0.5})", nullptr, percentRange},
        {"shopify_create_discount", R"({"title":"T","code":"C","percent":"nan"})", nullptr, percentRange},
        {"shopify_create_discount", R"({"title":"T","code":"C","percent":"inf"})", nullptr, percentRange},
        {"shopify_create_discount", R"({"title":"T","code":"C","percent":"-inf"})", nullptr, percentRange},
        {"shopify_create_discount", R"({"title":"T","code":"C","percent":"0x1p4"})",
         R"({"basicCodeDiscount":{"code":"C","customerGets":{"items":{"all":true},"value":{"percentage":0.16}},)"
         R"("customerSelection":{"all":true},"startsAt":"2026-12-18T05:06:07Z","title":"T"}})"},
        {"shopify_create_discount", R"({"title":"T","code":"C","percent":"lots"})", nullptr, "Missing percent."},
        {"shopify_create_discount", R"({"code":"C","percent":5})", nullptr, "Missing title."},
        {"shopify_create_discount", R"({"title":"T"})", nullptr, "Missing percent."},
        {"shopify_fulfill_order", R"({"fulfillmentOrderId":"f1"})", R"({"fulfillment":{"lineItemsByFulfillmentOrder":[{"fulfillmentOrderId":"f1"}]}})"},
        {"shopify_add_comment", R"({"note":"n"})", nullptr, "Missing orderId."},
        {"shopify_add_comment", R"({"orderId":"o1","note":" Gift "})", R"({"input":{"id":"o1","note":"Gift"}})"},
        {"shopify_create_draft_order", R"({"variantId":"v1","title":"T","price":"9.99"})",
         R"({"input":{"lineItems":[{"quantity":1,"variantId":"v1"}]}})"},
        {"shopify_create_draft_order", R"({"title":"T","price":" 9.99 ","quantity":500})",
         R"({"input":{"lineItems":[{"originalUnitPrice":"9.99","quantity":100,"title":"T"}]}})"},
        {"shopify_create_draft_order", R"({"title":"T"})", nullptr, draftText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.tool) + " " + (row.arguments ? row.arguments : "(none)"));
        transport->sent.clear();
        transport->answer(200, R"({"data":{}})");
        const auto result = call(QString::fromLatin1(row.tool), test::argumentObject(row.arguments));
        if (row.variables) {
            ASSERT_TRUE(result);
            ASSERT_EQ(transport->sent.size(), 1);
            const QJsonObject body = sentBody();
            EXPECT_EQ(body.value(u"query"_s).toString(), shopifyToolDocument(shopifyToolIndex(QString::fromLatin1(row.tool))));
            EXPECT_EQ(body.value(u"variables"_s).toObject(), object(row.variables));
            EXPECT_EQ(body.contains(u"variables"_s), qstrcmp(row.variables, "{}") != 0);
        } else {
            EXPECT_TRUE(transport->sent.isEmpty());
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), PluginCallFailure(PluginGatewayError::denied(QString::fromUtf8(row.refusal))));
        }
    }
}

TEST_F(ShopifyTest, NamesAreNormalisedAndRiskyOnesRefusedBeforeTheLookup)
{
    transport->answer(200, R"({"data":{"shop":{"name":"Acme"}}})");
    for (const QString& name : {u"SHOPIFY_GET_SHOP"_s, u"mcp__quorvantel_plugins__shopify__shopify_get_shop"_s, u"shopify__shopify_get_shop"_s}) {
        SCOPED_TRACE(name.toStdString());
        const auto result = call(name, std::nullopt);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isError.value_or(false));
    }
    transport->sent.clear();
    EXPECT_EQ(call(u"shopify_refund_order"_s, QJsonObject{{u"orderId"_s, u"o1"_s}}).error(),
              PluginCallFailure(PluginGatewayError::denied(kBlocked)));
    EXPECT_EQ(call(u"shopify_delete_product"_s, std::nullopt).error(),
              PluginCallFailure(PluginGatewayError::denied(u"That tool is not granted to this agent session."_s)));
    EXPECT_TRUE(transport->sent.isEmpty());

    // A failure of the request is a result the agent reads.
    transport->answer(401, "");
    const auto refused = call(u"shopify_get_shop"_s, std::nullopt);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, MCPCallToolResult::text(kRejectedKey, true));
}

TEST_F(ShopifyTest, ResultsAreIndentedCappedAndFlagRefusedChanges)
{
    transport->answer(200, R"({"data":{"productCreate":{"product":{"id":"p1"},"userErrors":[]}}})");
    auto result = call(u"shopify_create_product"_s, QJsonObject{{u"title"_s, u"Mug"_s}});
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, MCPCallToolResult::text(QString::fromUtf8(QJsonDocument(object(
                                                   R"({"productCreate":{"product":{"id":"p1"},"userErrors":[]}})")).toJson(QJsonDocument::Indented)),
                                               false));
    EXPECT_TRUE(result->content.first().toObject().value(u"text"_s).toString().contains(u"\n    \"productCreate\""_s));

    // The store refused the change: the agent must not report it as done.
    transport->answer(200, R"({"data":{"productCreate":{"product":null,"userErrors":[{"field":["title"],"message":"Title can't be blank"}]}}})");
    result = call(u"shopify_create_product"_s, QJsonObject{{u"title"_s, u"Mug"_s}});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isError.value_or(false));
    EXPECT_TRUE(result->content.first().toObject().value(u"text"_s).toString().contains(u"Title can't be blank"_s));
    EXPECT_TRUE(shopifyResult(object(R"({"a":[{"b":{"userErrors":[{"message":"x"}]}}]})")).isError.value_or(false));
    EXPECT_FALSE(shopifyResult(object(R"({"userErrors":"none","a":{"userErrors":[]}})")).isError.value_or(false));

    // Cut at 65,536 bytes inside a three-byte character: the cut piece becomes U+FFFD.
    const QJsonObject big{{u"a"_s, QString(70000, QChar(0x20AC))}};
    const QByteArray json = QJsonDocument(big).toJson(QJsonDocument::Indented);
    const qsizetype prefix = json.indexOf("\u20AC");
    ASSERT_NE((65536 - prefix) % 3, 0) << "the limit must fall inside a character";
    const QString text = shopifyResult(big).content.first().toObject().value(u"text"_s).toString();
    EXPECT_TRUE(text.endsWith(QChar(0xFFFD)));
    EXPECT_EQ(text.toUtf8().size() - 3 + (65536 - prefix) % 3, 65536);
}

TEST_F(ShopifyTest, ToolsAreListedInOrderWithTheirSchemas)
{
    const QList<QJsonObject> tools = shopifyToolDescriptors();
    ASSERT_EQ(tools.size(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shopifyToolIndex(tools[i].value(u"name"_s).toString()), i);
        EXPECT_EQ(tools[i].value(u"annotations"_s).toObject(),
                  (QJsonObject{{u"readOnlyHint"_s, i < 5}, {u"destructiveHint"_s, false}, {u"openWorldHint"_s, false}}));
    }
    EXPECT_EQ(tools[0].value(u"inputSchema"_s).toObject(), (QJsonObject{{u"type"_s, u"object"_s}}));
    EXPECT_EQ(tools[8].value(u"inputSchema"_s).toObject(), object(R"({"type":"object","properties":{"title":{"type":"string"},)"
                                                                  R"("code":{"type":"string"},"percent":{"type":"number","description":"1–100."}},)"
                                                                  R"("required":["title","code","percent"]})"));
    EXPECT_FALSE(tools[11].value(u"inputSchema"_s).toObject().contains(u"required"_s));
}

TEST(ShopifyPolicy, ClassifiesReadsWritesAndRefusals)
{
    using K = PluginToolRisk::Kind;
    const char* blocked = "Refunds, captures, billing charges, and deleting the shop, a theme, or staff are blocked in this release.";
    const test::PolicyRow rows[] = {
        {"shopify_get_shop", nullptr, K::safeRead, nullptr},
        {"MCP__QUORVANTEL_PLUGINS__SHOPIFY__shopify_list_orders", nullptr, K::safeRead, nullptr},
        {"mcp__shopify__shopify_get_inventory", nullptr, K::safeRead, nullptr},
        {"shopify_create_discount", nullptr, K::externalWrite, "Creates a discount code on the connected Shopify store."},
        {"shopify_add_comment", nullptr, K::externalWrite, "Adds a comment/note to an order on the connected Shopify store."},
        {"shopify_create_draft_order", nullptr, K::externalWrite, "Creates a draft order on the connected Shopify store."},
        {"shopify_refund_order", nullptr, K::blocked, blocked},
        {"shopify_capture_payment", nullptr, K::blocked, blocked},
        {"app_subscription_create", nullptr, K::blocked, blocked},
        {"shopify_delete_theme", nullptr, K::blocked, blocked},
        {"payouts_list", nullptr, K::blocked, blocked},
        {"shopify_delete_product", nullptr, K::unknown, "Shopify has not classified this action as a proven store read."},
        {"shopify/shopify_get_shop", nullptr, K::unknown, "Shopify has not classified this action as a proven store read."},
    };
    for (const auto& row : rows)
        test::expectPolicyRow(classifyShopifyTool(QString::fromLatin1(row.tool)), row);
}

TEST(ShopifyPolicy, TheApprovalLineShowsThePercentAndPriceAtStake)
{
    EXPECT_EQ(shopifyApprovalSummary(QJsonObject{{u"title"_s, u"Sale"_s}, {u"percent"_s, 15}, {u"code"_s, u"SALE"_s}}),
              u"title: Sale \u00B7 percent: 15 \u00B7 code: SALE"_s);
    EXPECT_EQ(shopifyApprovalSummary(QJsonObject{{u"title"_s, u"Mug"_s}, {u"price"_s, u"9.99"_s}, {u"quantity"_s, 3}}),
              u"title: Mug \u00B7 quantity: 3 \u00B7 price: 9.99"_s);
    EXPECT_EQ(shopifyApprovalSummary(QJsonObject{{u"description"_s, u"x"_s}}), std::nullopt);
}
