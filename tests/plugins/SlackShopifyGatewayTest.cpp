// Slack and Shopify behind a real gateway session, made by the application's upstream factory,
// with the test standing in for the agent and the builder answering every approval card. A
// recording transport stands in for the services, so what would leave the machine is seen.
#include "RecordingHTTPTransport.h"
#include "plugins/DefaultPluginUpstreamFactory.h"
#include "plugins/gateway/PluginGatewaySession.h"

#include "support/EventLoopWait.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;
using qv::test::RecordingHTTPTransport;
using qv::test::waitFor;

namespace {

const PluginEndpointSettings kEndpoints = PluginEndpointSettings::fromJson(R"({
    "slack": { "hosts": { "main": "slack.test", "www": "www.slack.test", "webAPI": "apps.slack.test" } },
    "shopify": { "keyCheck": { "shopDomainSuffix": ".myshopify.com", "adminTokenPrefix": "shpat_" } } })");

class SlackShopifyGatewayTest : public ::testing::Test {
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(u"ai.quorvantel.one.plugin-audit=false"_s); }

    void open(PluginID plugin, const QString& secret)
    {
        const PluginGatewayDescriptor descriptor = PluginGatewayDescriptor::buildCatalogue(kEndpoints).value(plugin);
        DefaultPluginUpstreamFactory factory;
        factory.endpoints = kEndpoints;
        factory.slackTransport = transport;
        factory.shopifyTransport = transport;
        auto made = factory.make(descriptor, PluginGatewayCredential::bearer(secret));
        ASSERT_TRUE(made.has_value()) << made.error().description().toStdString();
        std::optional<Expected<QList<QJsonObject>, PluginGatewayError>> listed;
        (*made)->listTools([&](auto result) { listed = std::move(result); });
        ASSERT_TRUE(listed && *listed);
        auto routes = buildGatewayToolRoutes({PluginGatewayDiscoveryResult{plugin, descriptor, *made, **listed}});
        ASSERT_TRUE(routes.has_value());

        PluginGatewaySessionSetup setup;
        setup.id = QUuid::createUuid();
        setup.routes = *routes;
        setup.plugins.insert(plugin, *made);
        setup.approval = [this](PendingToolApproval approval, std::function<void(ToolApprovalDecision)> decide) {
            cards.append(approval);
            decide(ToolApprovalDecision::allowOnce);
        };
        session = std::make_unique<PluginGatewaySession>(std::move(setup));
        session->start();
    }

    // The text the agent reads back, and whether it is an error.
    std::pair<QString, bool> call(PluginID plugin, const QString& tool, const QJsonObject& arguments)
    {
        std::optional<Expected<MCPCallToolResult, PluginCallFailure>> answer;
        session->callTool(PluginGatewayDescriptor::safeToolName(plugin, tool), arguments, [&](auto result) { answer = std::move(result); });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); })) << tool.toStdString();
        if (!answer)
            return {};
        if (!*answer)
            return {PluginGatewaySession::failureText(answer->error()), true};
        return {(*answer)->content.at(0).toObject().value(u"text"_s).toString(), (*answer)->isError.value_or(false)};
    }

    void TearDown() override
    {
        if (session) {
            bool closed = false;
            session->close([&] { closed = true; });
            waitFor([&] { return closed; });
        }
    }

    std::shared_ptr<RecordingHTTPTransport> transport = std::make_shared<RecordingHTTPTransport>();
    std::unique_ptr<PluginGatewaySession> session;
    QList<PendingToolApproval> cards;
};

} // namespace

TEST_F(SlackShopifyGatewayTest, ALongSlackPostWaitsForApprovalAndTheCardHoldsAllOfIt)
{
    open(PluginID::slack, u"xoxb-1234-5678-abcdef"_s);
    const QString text = u"Release notes: "_s + QString(40000 - 15, u'x');
    const QJsonObject arguments{{u"channel"_s, u"C1"_s}, {u"text"_s, text}};
    const auto [reply, error] = call(PluginID::slack, u"slack_post_message"_s, arguments);
    EXPECT_EQ(reply, u"{\"ok\":true}"_s);
    EXPECT_FALSE(error);

    ASSERT_EQ(cards.size(), 1);
    const PendingToolApproval& card = cards.first();
    ASSERT_TRUE(card.detail.has_value());
    EXPECT_TRUE(card.detail->contains(u"text: "_s + text.left(80)));
    EXPECT_FALSE(card.detail->contains(text.left(81)));
    ASSERT_TRUE(card.arguments.has_value());
    EXPECT_EQ(QJsonDocument::fromJson(card.arguments->toUtf8()).object(), arguments) << "the card expands to the whole text";

    ASSERT_EQ(transport->sent.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(transport->sent.first().body).object().value(u"text"_s).toString(), text);

    // A read runs at once, without a card.
    call(PluginID::slack, u"slack_conversations_list"_s, {});
    EXPECT_EQ(cards.size(), 1);
    EXPECT_EQ(transport->sent.size(), 2);
}

TEST_F(SlackShopifyGatewayTest, ShopifyRefusesRefundsAndABadPercentBeforeAnyRequest)
{
    open(PluginID::shopify, u"acme.myshopify.com:shpat_abc123"_s);
    const auto [refund, refundError] = call(PluginID::shopify, u"shopify_refund_order"_s, QJsonObject{{u"orderId"_s, u"o1"_s}});
    EXPECT_TRUE(refundError);
    EXPECT_FALSE(refund.isEmpty());

    const auto [nan, nanError] = call(PluginID::shopify, u"shopify_create_discount"_s,
                                      QJsonObject{{u"title"_s, u"Sale"_s}, {u"code"_s, u"SALE"_s}, {u"percent"_s, u"nan"_s}});
    EXPECT_TRUE(nanError);
    EXPECT_EQ(nan, u"percent must be between 1 and 100."_s);
    ASSERT_EQ(cards.size(), 1) << "the discount was asked about; the refund never reached a card";
    EXPECT_TRUE(cards.first().detail->contains(u"percent: nan"_s));
    EXPECT_TRUE(transport->sent.isEmpty());

    // A percent in range goes out once approved.
    transport->answer(200, R"({"data":{"discountCodeBasicCreate":{"codeDiscountNode":{"id":"d1"},"userErrors":[]}}})");
    const auto [made, madeError] = call(PluginID::shopify, u"shopify_create_discount"_s,
                                        QJsonObject{{u"title"_s, u"Sale"_s}, {u"code"_s, u"SALE"_s}, {u"percent"_s, 15}});
    EXPECT_FALSE(madeError) << made.toStdString();
    EXPECT_EQ(transport->sent.size(), 1);
}
