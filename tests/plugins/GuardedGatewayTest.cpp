// The guard end to end: the official MCP server over HTTPS stands in for Stripe and then for
// Resend, reached through the application's upstream factory and a real gateway session
// whose builder allows every call asked about. The server reports every call that reaches it.
#include "SDKVendorServer.h"
#include "plugins/DefaultPluginUpstreamFactory.h"
#include "plugins/PinnedMCPHTTPClient.h"
#include "plugins/gateway/PluginGatewaySession.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// The refusal is compared word for word, so a change to the guard's wording must be made here as
// well.
const QString kMoney = QStringLiteral("Charges, refunds, payouts, transfers, capturing checkout, subscriptions that bill, "
                                      "issuing, and other money movement are blocked in this plugin.");

// A test calls open() once and then call() for each tool call. The two approval lists keep growing
// through the test, so call() compares sizes instead of expecting an empty list.
class GuardedGatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp before the server exists and the test body doesn't run, but
        // TearDown still does. That is why it checks the session for null.
        if (const auto missing = nodePackagesMissing({"sdk"}))
            GTEST_SKIP() << missing->toStdString();
        QLoggingCategory::setFilterRules(QStringLiteral("ai.quorvantel.one.plugin-audit=false"));
        server = std::make_unique<SDKVendorServer>();
    }

    // Connects `plugin` with a pasted key to the server offering `tools`, and opens a session
    // holding it.
    void open(PluginID plugin, const QString& tools)
    {
        // The tool names travel in the endpoint's path, which is how each test chooses what the
        // server offers.
        const QString endpoint = QStringLiteral("https://127.0.0.1:%1/named/%2").arg(server->port()).arg(tools);
        const QString raw = pluginIDRawValue(plugin);
        const auto settings = PluginEndpointSettings::fromJson(
            QStringLiteral(R"({"%1": {"endpoint": "%2", "hosts": {"mcp": "127.0.0.1"}}})").arg(raw, endpoint).toUtf8());
        const PluginGatewayDescriptor descriptor = PluginGatewayDescriptor::buildCatalogue(settings).value(plugin);
        // Confirms that the override took effect, so nothing below connects to an endpoint other
        // than the local server.
        ASSERT_EQ(descriptor.upstream.endpoint(), QUrl(endpoint));

        DefaultPluginUpstreamFactory factory;
        factory.remoteOptions.http = std::make_shared<PinnedMCPHTTPClient>(server->pinned());
        auto made = factory.make(descriptor, PluginGatewayCredential::bearer(QStringLiteral("rk_test_key")));
        ASSERT_TRUE(made.has_value()) << made.error().description().toStdString();
        provider = *made;

        std::optional<Expected<QList<QJsonObject>, PluginGatewayError>> listed;
        // The listing is asynchronous, so the routes can only be built after the wait. In the
        // double dereference further down, the first opens the optional and the second the
        // successful result.
        provider->listTools([&](auto result) { listed = std::move(result); });
        ASSERT_TRUE(waitFor([&] { return listed.has_value(); }, 20'000));
        ASSERT_TRUE(listed->has_value()) << listed->error().description().toStdString();
        auto routes = buildGatewayToolRoutes({PluginGatewayDiscoveryResult{plugin, descriptor, provider, **listed}});
        ASSERT_TRUE(routes.has_value());

        PluginGatewaySessionSetup setup;
        setup.id = QUuid::createUuid();
        setup.routes = *routes;
        setup.plugins.insert(plugin, provider);
        // Approves every request at once and records it. A refusal seen by a test therefore can't
        // come from the approver, and an unchanged list means that the session never asked.
        setup.approval = [this](PendingToolApproval approval, std::function<void(ToolApprovalDecision)> decide) {
            asked.append(approval.toolName);
            cards.append(approval);
            decide(ToolApprovalDecision::allowOnce);
        };
        session = std::make_unique<PluginGatewaySession>(std::move(setup));
        session->start();
        (void)server->seen(3); // the handshake and the listing
    }

    struct Outcome {
        bool asked = false;
        QString text; // the tool's text, or the refusal
        bool ran = false; // whether the call reached the server
    };

    // Makes one call through the session and reports what the caller, the approver and the server
    // each saw. The session is given the gateway's name for the tool, while the server must see
    // the plain name, so the routing back is checked too.
    Outcome call(PluginID plugin, const QString& tool, const QJsonObject& arguments)
    {
        const qsizetype askedBefore = asked.size();
        std::optional<Expected<MCPCallToolResult, PluginCallFailure>> answer;
        session->callTool(PluginGatewayDescriptor::safeToolName(plugin, tool), arguments, [&](auto result) { answer = std::move(result); });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }, 20'000)) << tool.toStdString();
        Outcome outcome;
        // Only growth during this call counts, since earlier calls have left their entries in the
        // list.
        outcome.asked = asked.size() > askedBefore;
        // A success is read from the first content item and a failure from the session's own
        // wording, so the tests can compare both as one text.
        if (answer && *answer)
            outcome.text = (*answer)->content.at(0).toObject().value("text").toString();
        else if (answer)
            outcome.text = PluginGatewaySession::failureText(answer->error());
        // A call that ran was seen by the server before it answered; none other arrives.
        for (const QJsonObject& seen : server->seen(outcome.text.startsWith("ran ") ? 1 : 0)) {
            if (seen["method"] != "tools/call")
                continue;
            // Set only from what the server reports, so a refused call that was forwarded all the
            // same would show up here.
            outcome.ran = true;
            EXPECT_EQ(seen["tool"].toString(), tool);
            EXPECT_EQ(seen["arguments"].toObject(), arguments) << "forwarded exactly as the agent sent it";
        }
        return outcome;
    }

    void TearDown() override
    {
        if (session) {
            bool closed = false;
            // Closing is asynchronous and its callback writes to a local variable, so the wait
            // lets it finish before this function returns and the members are destroyed.
            session->close([&] { closed = true; });
            waitFor([&] { return closed; }, 10'000);
        }
    }

    // Members are destroyed in reverse order: the session goes first, then this fixture's hold on
    // the provider, and the server last. Keep this order so that the server outlasts the session
    // that talks to it.
    std::unique_ptr<SDKVendorServer> server;
    std::shared_ptr<PluginToolProviding> provider;
    std::unique_ptr<PluginGatewaySession> session;
    QStringList asked;
    QList<PendingToolApproval> cards;
};

QJsonObject request(const char* method, const char* path) { return {{"method", method}, {"path", path}}; }

// The request's method and path decide, not the tool's name. A POST to /products through
// stripe_api_read asks for approval just as it does through stripe_api_write, a GET of /balance
// runs without asking, and a POST to /refunds is refused through either tool.
TEST_F(GuardedGatewayTest, StripeRefusesMoneyAndAsksAboutWritesNamedAsReads)
{
    open(PluginID::stripe, QStringLiteral("stripe_api_read,stripe_api_write"));
    const struct {
        const char* tool;
        QJsonObject arguments;
        bool asked;
        QString text;
    } rows[] = {
        // The gateway judges the arguments before any card: money is refused unasked.
        {"stripe_api_write", request("POST", "/refunds"), false, kMoney},
        {"stripe_api_read", request("POST", "/refunds"), false, kMoney},
        {"stripe_api_read", request("POST", "/products"), true, "ran stripe_api_read"},
        {"stripe_api_read", request("GET", "/balance"), false, "ran stripe_api_read"},
        {"stripe_api_write", request("POST", "/products"), true, "ran stripe_api_write"},
    };
    for (const auto& row : rows) {
        const Outcome outcome = call(PluginID::stripe, QString::fromLatin1(row.tool), row.arguments);
        const std::string where = std::string(row.tool) + " " + row.arguments["method"].toString().toStdString() + " "
            + row.arguments["path"].toString().toStdString();
        EXPECT_EQ(outcome.asked, row.asked) << where;
        EXPECT_EQ(outcome.text, row.text) << where;
        // The server must have seen the call exactly when the text begins with "ran ", so a
        // refused row also proves that nothing was forwarded.
        EXPECT_EQ(outcome.ran, row.text.startsWith("ran ")) << where;
    }
}

TEST_F(GuardedGatewayTest, ResendRefusesAMailingNamedAsOneMessage)
{
    open(PluginID::resend, QStringLiteral("send_email"));
    QJsonArray many;
    // The 21 addresses go into one call of a tool that sends a single message. The refusal speaks
    // of batch sends all the same, so the recipients are judged and not just the tool's name.
    for (int i = 0; i < 21; ++i)
        many.append(QStringLiteral("user%1@example.test").arg(i));
    const Outcome bulk = call(PluginID::resend, QStringLiteral("send_email"), {{"to", many}, {"subject", "Launch"}});
    EXPECT_FALSE(bulk.asked) << "no card is shown for a call that is refused anyway";
    EXPECT_EQ(bulk.text, QStringLiteral("Batch sends, broadcasts, and audience-scale mail are blocked in this plugin."));
    EXPECT_FALSE(bulk.ran);

    // The same tool with a single recipient is allowed once approved, which shows that the refusal
    // above depended on the arguments and not on the tool being blocked.
    const Outcome one = call(PluginID::resend, QStringLiteral("send_email"),
                             {{"to", "one@example.test"}, {"from", "Acme <hello@acme.test>"}, {"subject", "Hi"}});
    EXPECT_TRUE(one.asked);
    EXPECT_EQ(one.text, QStringLiteral("ran send_email"));
    EXPECT_TRUE(one.ran);
    // The card's line leaves the bracketed sender out; its full arguments show it.
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(cards.last().detail, QStringLiteral("send_email \u00B7 to: one@example.test (1 recipient) \u00B7 subject: Hi"));
    // The full arguments are optional on a card, so their presence is asserted before they are
    // searched.
    ASSERT_TRUE(cards.last().arguments);
    EXPECT_TRUE(cards.last().arguments->contains(QStringLiteral("Acme <hello@acme.test>")));
}

} // namespace
