// The one risk decision, end to end: a stand-in agent posts tools/call over the gateway's
// real loopback listener with hostile argument shapes for every plugin whose arguments can
// change a call's class. Behind the gateway each plugin is its production guard (or, for
// Google Ads, nothing but the gateway's decision) around an upstream that counts what
// reaches it, and the builder denies every card. So a changing call that ran without a
// card would show up as a count.
#include "plugins/PluginCallRisk.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/gateway/PluginGateway.h"
#include "plugins/vendors/GuardedPlugin.h"

#include "net/LoopbackTestSupport.h"
#include "support/EventLoopWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <mutex>

using namespace qv;
using namespace qv::test;

namespace {

struct Received {
    QString tool;
    QJsonObject arguments;
};

// Records every call that reaches it and answers that it ran.
class CountingUpstream : public PluginToolProviding {
public:
    explicit CountingUpstream(QStringList tools)
        : m_tools(std::move(tools))
    {
    }
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override
    {
        QList<QJsonObject> tools;
        for (const QString& name : m_tools)
            tools.append(QJsonObject{{"name", name}, {"inputSchema", QJsonObject{{"type", "object"}}}});
        done(tools);
    }
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override
    {
        {
            std::lock_guard guard(lock);
            received.append({name, arguments.value_or(QJsonObject())});
        }
        done(MCPCallToolResult::text(QStringLiteral("ran ") + name));
    }
    void shutdown(std::function<void()> done) override { done(); }

    QList<Received> calls()
    {
        std::lock_guard guard(lock);
        return received;
    }

private:
    QStringList m_tools;
    std::mutex lock;
    QList<Received> received;
};

// The production wrapping of each plugin around a counting upstream.
class GuardingFactory : public PluginUpstreamCreating {
public:
    GuardingFactory()
    {
        upstreams.insert(PluginID::stripe, std::make_shared<CountingUpstream>(
                                               QStringList{"stripe_api_read", "stripe_api_search", "stripe_api_details", "stripe_api_write"}));
        upstreams.insert(PluginID::resend, std::make_shared<CountingUpstream>(QStringList{"send_email", "list_emails"}));
        upstreams.insert(PluginID::metaads, std::make_shared<CountingUpstream>(
                                                QStringList{"ads_get_ad_accounts", "ads_activate_entity", "ads_update_entity"}));
        upstreams.insert(PluginID::googleads, std::make_shared<CountingUpstream>(
                                                  QStringList{"googleads_search", "googleads_set_status", "googleads_update_budget"}));
    }
    void makeUpstream(const PluginGatewayDescriptor& descriptor, const PluginGatewayCredential&, const QString&,
                      std::function<void(Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError>)> done) override
    {
        const std::shared_ptr<CountingUpstream> inner = upstreams.value(descriptor.id);
        switch (descriptor.id) {
        case PluginID::stripe:
            return done(std::shared_ptr<PluginToolProviding>(std::make_shared<StripeGuardedPlugin>(inner)));
        case PluginID::resend:
            return done(std::shared_ptr<PluginToolProviding>(std::make_shared<ResendGuardedPlugin>(inner)));
        case PluginID::metaads:
            return done(std::shared_ptr<PluginToolProviding>(std::make_shared<MetaAdsGuardedPlugin>(inner)));
        default:
            return done(std::shared_ptr<PluginToolProviding>(inner));
        }
    }
    QMap<PluginID, std::shared_ptr<CountingUpstream>> upstreams;
};

PluginEndpointSettings settings()
{
    return PluginEndpointSettings::fromJson(R"({
        "stripe": {"endpoint": "https://stripe.test", "hosts": {"mcp": "stripe.test"},
                   "keyCheck": {"restrictedTestPrefix": "rk_test_", "secretTestPrefix": "sk_test_"}},
        "resend": {"endpoint": "https://resend.test/mcp", "hosts": {"mcp": "resend.test"}},
        "metaads": {"endpoint": "https://meta.test/mcp", "hosts": {"mcp": "meta.test"}},
        "googleads": {"hosts": {"googleAdsAPI": "googleads.test"}}
    })");
}

QString addresses(int count, const char* separator)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("\"user%1@example.test\"").arg(i));
    return list.join(QLatin1String(separator));
}
// A JSON array of `count` quoted addresses, and one JSON string holding them comma-separated.
QByteArray addressArray(int count) { return "[" + addresses(count, ",").toUtf8() + "]"; }
QByteArray addressString(int count) { return "\"" + addresses(count, ", ").remove(u'"').toUtf8() + "\""; }

enum class Expect { ran, card, refused };

struct Row {
    PluginID plugin;
    const char* tool;
    QByteArray arguments; // the raw JSON the agent posts
    Expect expect;
    QString shown; // a part of the refusal, or of the card's detail line
};

class PluginCallRiskGatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("ai.quorvantel.one.plugin-audit=false"));
        const auto catalogue = PluginGatewayDescriptor::buildCatalogue(settings());
        for (PluginID id : {PluginID::stripe, PluginID::resend, PluginID::metaads, PluginID::googleads})
            ASSERT_TRUE(catalogue.contains(id)) << pluginIDRawValue(id).toStdString();
        gateway = new PluginGateway(PluginGateway::Options{PluginGatewayTime::live(), factory, catalogue});
        gateway->moveToThread(&thread);
        thread.start();

        PluginGatewayLeaseRequest request;
        request.profileID = QUuid::createUuid();
        request.threadID = QUuid::createUuid();
        request.workspacePath = QStringLiteral("/work/space");
        request.enabledPluginIDs = {"stripe", "resend", "metaads", "googleads"};
        request.credentials = {{"stripe", PluginGatewayCredential::bearer("rk_test_1")},
                               {"resend", PluginGatewayCredential::bearer("re_1")},
                               {"metaads", PluginGatewayCredential::oauthMeta()},
                               {"googleads", PluginGatewayCredential::oauthGoogle()}};
        request.approval = [this](PendingToolApproval approval, std::function<void(ToolApprovalDecision)> decide) {
            {
                std::lock_guard guard(cardLock);
                cards.append(approval);
            }
            decide(ToolApprovalDecision::deny);
        };
        auto promise = std::make_shared<std::promise<Expected<PluginGatewayLaunch, PluginGatewayError>>>();
        auto future = promise->get_future();
        gateway->lease(std::move(request), [promise](auto result) { promise->set_value(std::move(result)); });
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto leased = future.get();
        ASSERT_TRUE(leased) << leased.error().description().toStdString();
        launch = *leased;
    }
    void TearDown() override
    {
        QMetaObject::invokeMethod(gateway, &QObject::deleteLater);
        thread.quit();
        ASSERT_TRUE(thread.wait(5000));
    }

    // What the agent reads back for one tools/call with these raw arguments.
    QString post(const QString& tool, const QByteArray& arguments, int id)
    {
        const QByteArray body = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"tools/call","params":{"name":")"
            + tool.toUtf8() + R"(","arguments":)" + arguments + "}}";
        const quint16 port = launch.endpoint.port();
        const QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
            + "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\nAuthorization: Bearer "
            + launch.bearerToken.toLatin1() + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const QByteArray answer = exchange(port, request).bytes;
        EXPECT_EQ(statusOf(answer), 200) << answer.toStdString();
        const QJsonObject result = QJsonDocument::fromJson(bodyOf(answer)).object().value("result").toObject();
        return result.value("content").toArray().at(0).toObject().value("text").toString();
    }

    QList<PendingToolApproval> cardsSoFar()
    {
        std::lock_guard guard(cardLock);
        return cards;
    }

    std::shared_ptr<GuardingFactory> factory = std::make_shared<GuardingFactory>();
    QThread thread;
    PluginGateway* gateway = nullptr;
    PluginGatewayLaunch launch;
    std::mutex cardLock;
    QList<PendingToolApproval> cards;
};

TEST_F(PluginCallRiskGatewayTest, NoChangingCallReachesAnUpstreamWithoutACard)
{
    const QString denied = QStringLiteral("The builder denied this plugin action.");
    const QString money = QStringLiteral("money movement are blocked");
    const QString twoMethods = QStringLiteral("names more than one HTTP method");
    const QString bulk = QStringLiteral("audience-scale mail are blocked");
    const QString figure = QStringLiteral(" (the agent's figure, not checked with Google Ads)");
    const QByteArray budget = R"("customer_id":"1","budget_resource_name":"customers/1/campaignBudgets/2")";
    const Row rows[] = {
        // Stripe: duplicate keys in other cases, nested look-alikes, methods inside arrays.
        {PluginID::stripe, "stripe_api_read", R"({"Method":"GET","method":"post","path":"/v1/refunds"})", Expect::refused, twoMethods},
        {PluginID::stripe, "stripe_api_search", R"({"Method":"GET","method":"post","path":"/v1/payouts"})", Expect::refused, twoMethods},
        {PluginID::stripe, "stripe_api_read", R"({"method":"GET","request":{"VERB":"delete"},"path":"/v1/customers/c"})", Expect::refused, twoMethods},
        {PluginID::stripe, "stripe_api_read", R"({"method":"POST","path":"/v1/refunds"})", Expect::refused, money},
        {PluginID::stripe, "stripe_api_details", R"({"request":{"http_method":"post","path":"/v1/products"}})", Expect::card, "stripe_api_details"},
        {PluginID::stripe, "stripe_api_read", R"({"calls":[{"method":"POST","path":"/v1/refunds"}]})", Expect::card, "stripe_api_read"},
        {PluginID::stripe, "stripe_api_write", R"({"method":"POST","path":"/v1/products"})", Expect::card, "method: POST"},
        {PluginID::stripe, "stripe_api_read", R"({"method":"get","HTTP_METHOD":"GET","path":"/v1/balance"})", Expect::ran, {}},
        // Resend: recipients in any field, as lists or as one string, in any casing.
        {PluginID::resend, "send_email", R"({"to":"one@example.test","bcc":)" + addressArray(500) + "}", Expect::refused, bulk},
        {PluginID::resend, "send_email", R"({"to":)" + addressString(500) + "}", Expect::refused, bulk},
        {PluginID::resend, "send_email", R"({"to":"one@example.test","To":)" + addressArray(20) + "}", Expect::refused, bulk},
        {PluginID::resend, "send_email", R"({"to":"one@example.test","Emails":[]})", Expect::refused, bulk},
        {PluginID::resend, "send_email", R"({"to":"one@example.test","cc":"a@example.test, b@example.test","subject":"Hi"})",
         Expect::card, "to: one@example.test (1 recipient) \u00B7 cc: a@example.test, b@example.test (2 recipients)"},
        // Meta Ads: going live without an amount.
        {PluginID::metaads, "ads_activate_entity", R"({"entity_id":"120"})", Expect::refused, "amount on the request"},
        {PluginID::metaads, "ads_update_entity", R"({"status":"active"})", Expect::refused, "amount on the request"},
        {PluginID::metaads, "ads_get_ad_accounts", R"({})", Expect::ran, {}},
        // Google Ads: the card shows the figure that would be sent, or the call is refused.
        {PluginID::googleads, "googleads_update_budget", "{" + budget + R"(,"amount_micros":"abc","budget_micros":50000000000})",
         Expect::refused, "more than one way"},
        {PluginID::googleads, "googleads_update_budget", "{" + budget + R"(,"budget":5})", Expect::refused, "amount on the request"},
        {PluginID::googleads, "googleads_update_budget", "{" + budget + R"(,"budget_micros":"7000000","budget":"20 EUR"})", Expect::card,
         "budget_micros: 7000000" + figure},
        {PluginID::googleads, "googleads_set_status", R"({"customer_id":"1","campaign_id":"2","status":"ENABLED","amount_micros":5000000})",
         Expect::card, "amount_micros: 5000000" + figure},
        {PluginID::googleads, "googleads_set_status", R"({"customer_id":"1","campaign_id":"2","status":"ENABLED"})", Expect::refused,
         "amount on the request"},
        {PluginID::googleads, "googleads_search", R"({"customer_id":"1","query":"SELECT campaign.id FROM campaign"})", Expect::ran, {}},
    };
    int id = 1;
    for (const Row& row : rows) {
        const std::string where = pluginIDRawValue(row.plugin).toStdString() + " " + row.tool + " " + row.arguments.left(120).toStdString();
        CountingUpstream& upstream = *factory->upstreams.value(row.plugin);
        const qsizetype callsBefore = upstream.calls().size();
        const qsizetype cardsBefore = cardsSoFar().size();

        const QString text = post(PluginGatewayDescriptor::safeToolName(row.plugin, QString::fromLatin1(row.tool)), row.arguments, ++id);

        const QList<Received> calls = upstream.calls();
        const QList<PendingToolApproval> shownCards = cardsSoFar();
        switch (row.expect) {
        case Expect::ran:
            EXPECT_EQ(text, QStringLiteral("ran ") + QString::fromLatin1(row.tool)) << where;
            ASSERT_EQ(calls.size(), callsBefore + 1) << where;
            // What ran is what the decision read.
            EXPECT_EQ(QJsonValue(calls.last().arguments), QJsonDocument::fromJson(row.arguments).object()) << where;
            EXPECT_EQ(shownCards.size(), cardsBefore) << where;
            break;
        case Expect::card:
            EXPECT_EQ(text, denied) << where;
            EXPECT_EQ(calls.size(), callsBefore) << where;
            ASSERT_EQ(shownCards.size(), cardsBefore + 1) << where;
            EXPECT_TRUE(shownCards.last().detail.value_or(QString()).contains(row.shown))
                << where << "\n" << shownCards.last().detail.value_or(QString()).toStdString();
            break;
        case Expect::refused:
            EXPECT_TRUE(text.contains(row.shown)) << where << "\n" << text.toStdString();
            EXPECT_EQ(calls.size(), callsBefore) << where;
            EXPECT_EQ(shownCards.size(), cardsBefore) << where;
            break;
        }
    }
}

// A duplicated key keeps one value when the request is read; the upstream is sent that same
// object, so the decision can never be about another request than the one that runs.
TEST_F(PluginCallRiskGatewayTest, ADuplicatedKeyIsJudgedAsTheUpstreamReceivesIt)
{
    CountingUpstream& stripe = *factory->upstreams.value(PluginID::stripe);
    const QString tool = PluginGatewayDescriptor::safeToolName(PluginID::stripe, QStringLiteral("stripe_api_read"));
    for (const QByteArray& arguments : {QByteArray(R"({"method":"post","method":"GET","path":"/v1/refunds"})"),
                                        QByteArray(R"({"method":"GET","method":"post","path":"/v1/refunds"})")}) {
        const qsizetype before = stripe.calls().size();
        const QString text = post(tool, arguments, 7);
        if (stripe.calls().size() == before)
            continue; // judged as changing and refused
        const QJsonObject sent = stripe.calls().last().arguments;
        EXPECT_EQ(pluginCallRisk(classifyStripeTool, QStringLiteral("Stripe"), QStringLiteral("stripe_api_read"), sent),
                  PluginToolRisk::safeRead())
            << arguments.toStdString();
        EXPECT_EQ(text, QStringLiteral("ran stripe_api_read"));
    }
}

} // namespace
