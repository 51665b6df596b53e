// The guard around the money, mail and ad-spend plugins: what it forwards to the upstream
// inside it, exactly as received, and what it refuses, over a recording fake upstream.
#include "plugins/PluginCallRisk.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/GuardedPlugin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

struct RecordedCall {
    QString name;
    std::optional<QJsonObject> arguments;
};

// Answers every call with `answer` and keeps what reached it.
class RecordingUpstream : public PluginToolProviding {
public:
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override
    {
        ++listings;
        done(tools);
    }
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override
    {
        calls.append({name, arguments});
        done(answer);
    }
    void shutdown(std::function<void()> done) override
    {
        ++shutdowns;
        done();
    }

    Expected<QList<QJsonObject>, PluginGatewayError> tools = QList<QJsonObject>{};
    Expected<MCPCallToolResult, PluginCallFailure> answer = MCPCallToolResult::text(QStringLiteral("done"));
    QList<RecordedCall> calls;
    int listings = 0;
    int shutdowns = 0;
};

enum class Member { stripe, resend, revenueCat, metaAds };

std::shared_ptr<GuardedPlugin> wrap(Member member, std::shared_ptr<PluginToolProviding> inner)
{
    switch (member) {
    case Member::stripe: return std::make_shared<StripeGuardedPlugin>(std::move(inner));
    case Member::resend: return std::make_shared<ResendGuardedPlugin>(std::move(inner));
    case Member::revenueCat: return std::make_shared<RevenueCatGuardedPlugin>(std::move(inner));
    case Member::metaAds: return std::make_shared<MetaAdsGuardedPlugin>(std::move(inner));
    }
    return nullptr;
}

Expected<MCPCallToolResult, PluginCallFailure> call(PluginToolProviding& upstream, const QString& name,
                                                    const std::optional<QJsonObject>& arguments)
{
    std::optional<Expected<MCPCallToolResult, PluginCallFailure>> outcome;
    upstream.callTool(name, arguments, [&](Expected<MCPCallToolResult, PluginCallFailure> result) { outcome = std::move(result); });
    EXPECT_TRUE(outcome.has_value()) << "no answer";
    return outcome.value_or(unexpected(PluginCallFailure(PluginUpstreamError{QStringLiteral("no answer")})));
}

QString deniedText(const Expected<MCPCallToolResult, PluginCallFailure>& outcome)
{
    if (outcome)
        return QStringLiteral("(forwarded)");
    const auto* error = std::get_if<PluginGatewayError>(&outcome.error());
    if (!error || error->kind() != PluginGatewayError::Kind::denied)
        return QStringLiteral("(not a refusal)");
    return error->description();
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

const QString kNeedsAmount = QStringLiteral(
    "Going live or changing a budget needs the ad account, entity, and amount on the request so the approval card can show the spend.");
const QString kStripeMoney = QStringLiteral("Charges, refunds, payouts, transfers, capturing checkout, subscriptions that bill, "
                                           "issuing, and other money movement are blocked in this plugin.");
const QString kResendBulk = QStringLiteral("Batch sends, broadcasts, and audience-scale mail are blocked in this plugin.");

QJsonArray addresses(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("user%1@example.test").arg(i));
    return list;
}

TEST(GuardedPlugin, ForwardsOrRefusesByTheArguments)
{
    const QString forwarded = QStringLiteral("(forwarded)");
    const struct {
        Member member;
        QString tool;
        std::optional<QJsonObject> arguments;
        QString outcome; // "(forwarded)" or the refusal
    } rows[] = {
        // A single send, approved by name, turns out to mail 21 people.
        {Member::resend, "mcp__resend__Send-Email", QJsonObject{{"to", addresses(21)}}, kResendBulk},
        {Member::resend, "mcp__resend__Send-Email", QJsonObject{{"to", addresses(20)}, {"subject", "Hi"}}, forwarded},
        {Member::resend, "send_email", QJsonObject{{"broadcast_id", "b_1"}}, kResendBulk},
        // Without arguments only a name that is blocked by itself is refused.
        {Member::resend, "send_email", std::nullopt, forwarded},
        {Member::resend, "create_broadcast", std::nullopt, kResendBulk},
        {Member::metaAds, "ads_activate_entity", std::nullopt, forwarded},
        {Member::metaAds, "ads_activate_entity", QJsonObject{{"entity_id", "120"}}, kNeedsAmount},
        {Member::metaAds, "ads_activate_entity", QJsonObject{{"daily_budget", true}}, kNeedsAmount},
        {Member::metaAds, "ads_activate_entity", QJsonObject{{"daily_budget", 5000}}, forwarded},
        {Member::metaAds, "ads_update_entity", QJsonObject{{"status", "ACTIVE"}}, kNeedsAmount},
        {Member::metaAds, "ads_update_entity", QJsonObject{{"status", "PAUSED"}}, forwarded},
        {Member::metaAds, "ads_update_custom_audience_users", std::nullopt,
         "Meta audience uploads, audience deletes, billing, and special-ad-category campaigns are blocked."},
        // Stripe's generic write tool goes to approval by name; its arguments decide here.
        {Member::stripe, "stripe_api_write", std::nullopt, forwarded},
        {Member::stripe, "stripe_api_write", QJsonObject{{"method", "POST"}, {"path", "/refunds"}}, kStripeMoney},
        {Member::stripe, "stripe_api_write", QJsonObject{{"method", "POST"}, {"path", "/products"}}, forwarded},
        // The generic read's arguments make it a write: the gateway asked about it on the same
        // decision, so only what is blocked is refused here.
        {Member::stripe, "stripe_api_read", QJsonObject{{"method", "POST"}, {"path", "/refunds"}}, kStripeMoney},
        {Member::stripe, "stripe_api_read", QJsonObject{{"method", "POST"}, {"path", "/products"}}, forwarded},
        {Member::stripe, "stripe_api_read", QJsonObject{{"method", "GET"}, {"path", "/balance"}}, forwarded},
        // RevenueCat decides on the name alone.
        {Member::revenueCat, "create-product", QJsonObject{{"emails", QJsonArray{}}, {"status", "ACTIVE"}}, forwarded},
        {Member::revenueCat, "refund-purchase", std::nullopt,
         "Refunds, revokes, promotional grants, customer deletes, webhook changes, and store submissions are blocked in this plugin."},

        // Arguments that have no JSON form: a write is refused with the member's words, a
        // read runs, a name blocked by itself keeps its own reason.
        {Member::metaAds, "ads_update_entity", QJsonObject{{"status", "PAUSED"}, {"daily_budget", kNaN}},
         "Meta Ads write could not be inspected, so Quorvantel refused it."},
        {Member::resend, "send_email", QJsonObject{{"to", "a@example.test"}, {"meta", QJsonArray{1, QJsonArray{kInfinity}}}},
         "Resend write could not be inspected, so Quorvantel refused it."},
        {Member::revenueCat, "create-product", QJsonObject{{"price", QJsonObject{{"amount", -kInfinity}}}},
         "RevenueCat write could not be inspected, so Quorvantel refused it."},
        {Member::stripe, "create_product", QJsonObject{{"prices", QJsonArray{QJsonObject{{"unit_amount", kNaN}}}}},
         "Stripe write could not be inspected, so Quorvantel refused it."},
        {Member::metaAds, "ads_get_ad_accounts", QJsonObject{{"limit", kNaN}}, forwarded},
        {Member::resend, "list_emails", QJsonObject{{"to", addresses(30)}, {"page", kInfinity}}, forwarded},
        {Member::resend, "create_broadcast", QJsonObject{{"x", kNaN}}, kResendBulk},
    };
    for (const auto& row : rows) {
        const std::string where = row.tool.toStdString() + " "
            + (row.arguments ? QJsonDocument(*row.arguments).toJson(QJsonDocument::Compact).toStdString() : "(none)");
        const auto inner = std::make_shared<RecordingUpstream>();
        const auto guarded = wrap(row.member, inner);
        const auto outcome = call(*guarded, row.tool, row.arguments);
        EXPECT_EQ(deniedText(outcome), row.outcome) << where;
        if (row.outcome != forwarded) {
            EXPECT_TRUE(inner->calls.isEmpty()) << where;
            continue;
        }
        ASSERT_TRUE(outcome) << where;
        EXPECT_EQ(*outcome, *inner->answer) << where;
        // Exactly what the gateway passed: the name as published, the arguments untouched
        // (a NaN stays a NaN, not the null of its JSON text).
        ASSERT_EQ(inner->calls.size(), 1) << where;
        EXPECT_EQ(inner->calls[0].name, row.tool) << where;
        EXPECT_EQ(inner->calls[0].arguments.has_value(), row.arguments.has_value()) << where;
        if (row.arguments && inner->calls[0].arguments)
            EXPECT_EQ(inner->calls[0].arguments->keys(), row.arguments->keys()) << where;
    }
}

TEST(GuardedPlugin, NonFiniteArgumentsReachTheUpstreamUnchanged)
{
    const auto inner = std::make_shared<RecordingUpstream>();
    MetaAdsGuardedPlugin guarded(inner);
    (void)call(guarded, QStringLiteral("ads_get_ad_accounts"), QJsonObject{{"limit", kNaN}, {"fields", QJsonArray{"id"}}});
    ASSERT_EQ(inner->calls.size(), 1);
    const QJsonValue limit = inner->calls[0].arguments->value(QStringLiteral("limit"));
    EXPECT_TRUE(limit.isDouble() && std::isnan(limit.toDouble()));
    EXPECT_EQ(inner->calls[0].arguments->value(QStringLiteral("fields")), QJsonArray{"id"});
}

// A policy under which the arguments can turn a name-only read into a write, as a generic
// API tool's method does.
PluginToolRisk methodPolicy(const QString& name, const std::optional<QJsonObject>& arguments)
{
    const QString method = arguments ? arguments->value(QStringLiteral("method")).toString() : QString();
    if (name == QLatin1String("api_read"))
        return method.isEmpty() || method == QLatin1String("GET") ? PluginToolRisk::safeRead()
                                                                  : PluginToolRisk::externalWrite(QStringLiteral("Writes."));
    if (name == QLatin1String("api_write"))
        return method == QLatin1String("DELETE") ? PluginToolRisk::blocked(QStringLiteral("Deletes are blocked."))
                                                 : PluginToolRisk::externalWrite(QStringLiteral("Writes."));
    return PluginToolRisk::unknown(QStringLiteral("Unclassified."));
}

TEST(GuardedPlugin, TheCallsClassIsTheStricterOfNameAndArguments)
{
    using Risk = PluginToolRisk;
    const QString acme = QStringLiteral("Acme");
    const struct {
        const char* tool;
        std::optional<QJsonObject> arguments;
        Risk expected;
    } rows[] = {
        // A read by name that its arguments make a write asks, with the arguments' reason.
        {"api_read", QJsonObject{{"method", "POST"}}, Risk::externalWrite("Writes.")},
        {"api_read", QJsonObject{{"method", "GET"}}, Risk::safeRead()},
        {"api_read", std::nullopt, Risk::safeRead()},
        // Arguments that look harmless never lower the class of the name.
        {"other", QJsonObject{{"method", "GET"}}, Risk::unknown("Unclassified.")},
        {"api_write", QJsonObject{{"method", "DELETE"}}, Risk::blocked("Deletes are blocked.")},
        // A read whose arguments cannot be inspected stays the read its name says; a write
        // cannot be judged and is refused.
        {"api_read", QJsonObject{{"method", "POST"}, {"n", kNaN}}, Risk::safeRead()},
        {"api_write", QJsonObject{{"method", "POST"}, {"n", kNaN}}, Risk::blocked("Acme write could not be inspected, so Quorvantel refused it.")},
    };
    for (const auto& row : rows) {
        const Risk risk = pluginCallRisk(methodPolicy, acme, QString::fromLatin1(row.tool), row.arguments);
        EXPECT_EQ(risk, row.expected) << row.tool;
        // The guard refuses exactly what that decision blocks.
        const auto inner = std::make_shared<RecordingUpstream>();
        GuardedPlugin guarded(inner, methodPolicy, acme);
        const QString outcome = deniedText(call(guarded, row.tool, row.arguments));
        EXPECT_EQ(outcome, risk.kind() == Risk::Kind::blocked ? risk.reason() : QStringLiteral("(forwarded)")) << row.tool;
    }
}

TEST(GuardedPlugin, ListingErrorsAndShutdownPassThrough)
{
    for (Member member : {Member::stripe, Member::resend, Member::revenueCat, Member::metaAds}) {
        const auto inner = std::make_shared<RecordingUpstream>();
        inner->tools = QList<QJsonObject>{QJsonObject{{"name", "send_email"}, {"inputSchema", QJsonObject{{"type", "object"}}}},
                                          QJsonObject{{"name", "Odd Name!"}, {"description", "kept as listed"}}};
        const auto guarded = wrap(member, inner);
        std::optional<Expected<QList<QJsonObject>, PluginGatewayError>> listed;
        guarded->listTools([&](auto result) { listed = std::move(result); });
        ASSERT_TRUE(listed && *listed);
        EXPECT_EQ(**listed, *inner->tools);

        inner->tools = unexpected(PluginGatewayError::unavailable(QStringLiteral("The plugin is offline.")));
        guarded->listTools([&](auto result) { listed = std::move(result); });
        ASSERT_TRUE(listed && !*listed);
        EXPECT_EQ(listed->error(), inner->tools.error());

        // The upstream's own failures, of either kind, come back as they were.
        for (const PluginCallFailure& failure : {PluginCallFailure(PluginUpstreamError{QStringLiteral("socket closed")}),
                                                 PluginCallFailure(PluginGatewayError::unavailable(QStringLiteral("Busy.")))}) {
            inner->answer = unexpected(failure);
            const auto outcome = call(*guarded, QStringLiteral("list-apps"), std::nullopt);
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error(), failure);
        }

        bool ended = false;
        guarded->shutdown([&] { ended = true; });
        EXPECT_TRUE(ended);
        EXPECT_EQ(inner->shutdowns, 1);
    }
}

} // namespace
} // namespace qv
