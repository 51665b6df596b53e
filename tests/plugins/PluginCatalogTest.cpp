// The plugin catalogue and its per-plugin tables, over every row, with settings the test
// supplies; and the shipped settings resource.
#include "plugins/Plugin.h"
#include "plugins/PluginToolPolicies.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace qv {

void PrintTo(const PluginToolRisk& risk, std::ostream* os)
{
    *os << int(risk.kind()) << " \"" << risk.reason().toStdString() << "\"";
}

namespace {

const QString kDefaultReason = QStringLiteral("This plugin has not classified the action.");

// Every hosted plugin at "https://<id>.mcp.test/mcp" with that host as its "mcp" role.
PluginEndpointSettings testSettings()
{
    QJsonObject root;
    for (const char* id : {"apollo", "vidiq", "higgsfield", "fal", "github", "linear", "stripe", "revenuecat",
                           "cloudflare", "supabase", "vercel", "notion", "sentry", "resend", "metaads"}) {
        const QString host = QString::fromLatin1(id) + QStringLiteral(".mcp.test");
        root.insert(QLatin1String(id), QJsonObject{{"endpoint", "https://" + host + "/mcp"},
                                                   {"hosts", QJsonObject{{"mcp", host}}}});
    }
    root.insert("youtube", QJsonObject{{"hosts", QJsonObject{{"general", "api.google.test"}, {"analytics", "analytics.google.test"}}}});
    root.insert("gmail", QJsonObject{{"hosts", QJsonObject{{"api", "gmail.google.test"}}}});
    root.insert("slack", QJsonObject{{"hosts", QJsonObject{{"main", "slack.test"}, {"www", "www.slack.test"}, {"webAPI", "api.slack.test"}}}});
    root.insert("googleads", QJsonObject{{"hosts", QJsonObject{{"api", "ads.google.test"}}}});
    root.insert("quickbooks", QJsonObject{{"hosts", QJsonObject{{"api", "qb.test"}, {"sandbox", "sandbox.qb.test"}}}});
    // Settings cannot give x, Shopify, Unity or the local editors any host.
    root.insert("x", QJsonObject{{"endpoint", "https://x.test/mcp"}, {"hosts", QJsonObject{{"api", "x.test"}}}});
    root.insert("shopify", QJsonObject{{"hosts", QJsonObject{{"api", "shop.test"}}}});
    root.insert("unity", QJsonObject{{"endpoint", "https://unity.test/mcp"}, {"hosts", QJsonObject{{"api", "unity.test"}}}});
    root.insert("unreal", QJsonObject{{"endpoint", "https://unreal.test/mcp"}});
    return PluginEndpointSettings::fromJson(QJsonDocument(root).toJson());
}

Plugin cardWithID(const QString& id)
{
    return Plugin{id, QStringLiteral("Name"), QStringLiteral("Vendor"), QStringLiteral("Summary")};
}

enum class Up { none, remote, rest, stdio };

struct Row {
    const char* id;
    const char* name;
    const char* vendor;
    const char* symbol;
    bool oneLogo; // one picture for both backgrounds
    Up upstream;
    QSet<QString> hosts;
};

const QSet<QString> kLoopback{"127.0.0.1", "localhost", "::1"};
QSet<QString> mcpHost(const char* id)
{
    return {QString::fromLatin1(id) + QStringLiteral(".mcp.test")};
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        {"x", "X", "X Corp", "at", false, Up::none, {}},
        {"apollo", "Apollo", "Apollo", "person.2.wave.2", true, Up::remote, mcpHost("apollo")},
        {"vidiq", "vidIQ", "vidIQ", "play.rectangle", true, Up::remote, mcpHost("vidiq")},
        {"higgsfield", "Higgsfield", "Higgsfield AI", "sparkles", false, Up::remote, mcpHost("higgsfield")},
        {"fal", "fal", "fal", "photo.on.rectangle.angled", false, Up::remote, mcpHost("fal")},
        {"youtube", "YouTube", "Google", "play.square.fill", true, Up::rest, {"api.google.test", "analytics.google.test"}},
        {"github", "GitHub", "GitHub", "chevron.left.forwardslash.chevron.right", false, Up::remote, mcpHost("github")},
        {"linear", "Linear", "Linear", "line.3.horizontal", false, Up::remote, mcpHost("linear")},
        {"stripe", "Stripe", "Stripe", "creditcard", false, Up::remote, mcpHost("stripe")},
        {"revenuecat", "RevenueCat", "RevenueCat", "chart.bar.xaxis", false, Up::remote, mcpHost("revenuecat")},
        {"cloudflare", "Cloudflare", "Cloudflare", "cloud", false, Up::remote, mcpHost("cloudflare")},
        {"gmail", "Gmail", "Google", "envelope", true, Up::rest, {"gmail.google.test"}},
        {"supabase", "Supabase", "Supabase", "cylinder.split.1x2", false, Up::remote, mcpHost("supabase")},
        {"vercel", "Vercel", "Vercel", "triangle.fill", false, Up::remote, mcpHost("vercel")},
        {"shopify", "Shopify", "Shopify", "bag", false, Up::rest, {}},
        {"slack", "Slack", "Slack", "number.square", true, Up::rest, {"slack.test", "www.slack.test", "api.slack.test"}},
        {"notion", "Notion", "Notion", "doc.text", false, Up::remote, mcpHost("notion")},
        {"sentry", "Sentry", "Sentry", "ladybug", false, Up::remote, mcpHost("sentry")},
        {"resend", "Resend", "Resend", "paperplane", false, Up::remote, mcpHost("resend")},
        {"metaads", "Meta Ads", "Meta", "megaphone", false, Up::remote, mcpHost("metaads")},
        {"googleads", "Google Ads", "Google", "chart.bar", true, Up::rest, {"ads.google.test"}},
        {"blender", "Blender", "Blender Foundation", "paintbrush.pointed", true, Up::rest, kLoopback},
        {"unreal", "Unreal Engine", "Epic Games", "gamecontroller", false, Up::remote, kLoopback},
        {"unity", "Unity", "Unity Technologies", "cube", false, Up::stdio, {}},
        {"quickbooks", "QuickBooks", "Intuit", "books.vertical", false, Up::rest, {"qb.test", "sandbox.qb.test"}},
    };
    return table;
}

TEST(PluginCatalog, EveryRowInPluginOrderWithItsTables)
{
    const PluginEndpointSettings settings = testSettings();
    ASSERT_EQ(Plugin::all().size(), kPluginIDCount);
    ASSERT_EQ(rows().size(), size_t(kPluginIDCount));
    EXPECT_EQ(&Plugin::catalog(), &Plugin::all()) << "one list under both names";
    for (int i = 0; i < kPluginIDCount; ++i) {
        const Row& row = rows()[size_t(i)];
        const Plugin& plugin = Plugin::all()[i];
        SCOPED_TRACE(row.id);
        const PluginID id = allPluginIDs()[size_t(i)];
        EXPECT_EQ(pluginIDRawValue(id), QLatin1String(row.id));
        EXPECT_EQ(pluginIDFromRawValue(QString::fromLatin1(row.id)), id);
        EXPECT_EQ(Plugin::card(id), plugin);
        EXPECT_EQ(plugin.id, QLatin1String(row.id));
        EXPECT_EQ(plugin.name, QLatin1String(row.name));
        EXPECT_EQ(plugin.vendor, QLatin1String(row.vendor));
        EXPECT_FALSE(plugin.summary.isEmpty());
        EXPECT_FALSE(plugin.vendor.contains('.')) << "vendors are names, not web domains";
        EXPECT_EQ(Plugin::displayName(plugin.id), plugin.name);
        EXPECT_EQ(plugin.symbolName(), QLatin1String(row.symbol));

        const QString base = QStringLiteral("plugin-") + plugin.id;
        EXPECT_EQ(plugin.logoImageName(true), row.oneLogo ? base : base + "-onDark");
        EXPECT_EQ(plugin.logoImageName(false), row.oneLogo ? base : base + "-onLight");

        const std::optional<PluginUpstreamKind> upstream = plugin.upstream(settings);
        switch (row.upstream) {
        case Up::none:
            EXPECT_FALSE(upstream);
            EXPECT_FALSE(plugin.remoteMCPURL(settings));
            break;
        case Up::remote: {
            ASSERT_TRUE(upstream);
            EXPECT_EQ(upstream->kind(), PluginUpstreamKind::Kind::remoteMCP);
            EXPECT_EQ(upstream->endpoint(), plugin.remoteMCPURL(settings));
            const QString expected = id == PluginID::unreal ? QStringLiteral("http://127.0.0.1:8000/mcp")
                                                            : "https://" + plugin.id + ".mcp.test/mcp";
            EXPECT_EQ(upstream->endpoint(), QUrl(expected));
            break;
        }
        case Up::rest:
            EXPECT_EQ(upstream, PluginUpstreamKind::localREST());
            EXPECT_FALSE(plugin.remoteMCPURL(settings));
            break;
        case Up::stdio:
            EXPECT_EQ(upstream, PluginUpstreamKind::stdioMCP());
            EXPECT_FALSE(plugin.remoteMCPURL(settings));
            break;
        }
        EXPECT_EQ(plugin.allowedHosts(settings), row.hosts);
    }
}

TEST(PluginCatalog, IdsThatAreNotExactlyARawValueGetEveryDefaultRow)
{
    const PluginEndpointSettings settings = testSettings();
    for (const char* raw : {"Gmail", " gmail", "gmail ", "GMAIL", "", "google-ads", "mcp", "X"}) {
        SCOPED_TRACE(raw);
        EXPECT_FALSE(pluginIDFromRawValue(QString::fromUtf8(raw)));
        const Plugin plugin = cardWithID(QString::fromUtf8(raw));
        EXPECT_EQ(plugin.symbolName(), QStringLiteral("puzzlepiece.extension"));
        EXPECT_FALSE(plugin.logoImageName(true));
        EXPECT_FALSE(plugin.logoImageName(false));
        EXPECT_FALSE(plugin.upstream(settings));
        EXPECT_FALSE(plugin.remoteMCPURL(settings));
        EXPECT_TRUE(plugin.allowedHosts(settings).isEmpty());
        EXPECT_EQ(plugin.classifyTool(QStringLiteral("send_message")), PluginToolRisk::unknown(kDefaultReason));
        EXPECT_EQ(plugin.keyPlaceholder(), QStringLiteral("API key"));
        EXPECT_FALSE(plugin.keyHint());
        EXPECT_FALSE(Plugin::displayName(QString::fromUtf8(raw)));
    }
    EXPECT_EQ(Plugin::displayName(QStringLiteral("googleads")), QStringLiteral("Google Ads"));
}

TEST(PluginCatalog, XHasACardButNeverReachesTheGateway)
{
    const Plugin& x = Plugin::card(PluginID::x);
    EXPECT_EQ(x.name, QStringLiteral("X"));
    EXPECT_EQ(x.symbolName(), QStringLiteral("at"));
    EXPECT_EQ(x.logoImageName(true), QStringLiteral("plugin-x-onDark"));
    // Even settings that name an endpoint and a host for it are not read.
    EXPECT_FALSE(x.upstream(testSettings()));
    EXPECT_TRUE(x.allowedHosts(testSettings()).isEmpty());
    EXPECT_EQ(x.classifyTool(QStringLiteral("post_tweet")), PluginToolRisk::unknown(kDefaultReason));
}

TEST(PluginCatalog, AHostedPluginWithoutItsEndpointSettingHasNoUpstream)
{
    const PluginEndpointSettings settings = PluginEndpointSettings::fromJson(R"({
        "stripe": {"endpoint": "", "hosts": {"mcp": ""}},
        "linear": {"endpoint": "http://mcp.linear.test/mcp", "hosts": {"mcp": "mcp.linear.test"}},
        "notion": {"endpoint": "https://user:pw@mcp.notion.test/mcp", "hosts": {"mcp": "https://mcp.notion.test"}},
        "sentry": {"endpoint": "not a url", "hosts": {"mcp": "MCP.Sentry.Test", "other": " padded.test", "bad": "a/b"}},
        "gmail": {"hosts": {"api": 7}},
        "nonsense": {"endpoint": "https://nonsense.test"}
    })");
    for (PluginID id : {PluginID::stripe, PluginID::linear, PluginID::notion, PluginID::sentry, PluginID::github}) {
        SCOPED_TRACE(pluginIDRawValue(id).toStdString());
        EXPECT_FALSE(Plugin::card(id).upstream(settings)) << "never a guessed or unsafe address";
        EXPECT_FALSE(Plugin::card(id).remoteMCPURL(settings));
    }
    EXPECT_TRUE(Plugin::card(PluginID::stripe).allowedHosts(settings).isEmpty());
    EXPECT_TRUE(Plugin::card(PluginID::notion).allowedHosts(settings).isEmpty());
    EXPECT_EQ(Plugin::card(PluginID::sentry).allowedHosts(settings), QSet<QString>{"mcp.sentry.test"});
    EXPECT_TRUE(Plugin::card(PluginID::gmail).allowedHosts(settings).isEmpty());
    // The local plugins and Unreal's fixed endpoint need no settings at all.
    const PluginEndpointSettings none = PluginEndpointSettings::fromJson("[]");
    EXPECT_EQ(Plugin::card(PluginID::gmail).upstream(none), PluginUpstreamKind::localREST());
    EXPECT_EQ(Plugin::card(PluginID::unreal).remoteMCPURL(none), QUrl("http://127.0.0.1:8000/mcp"));
    EXPECT_EQ(Plugin::card(PluginID::blender).allowedHosts(none), kLoopback);
}

TEST(PluginCatalog, ShippedSettingsGiveEachHostedEndpointItsOwnHost)
{
    const PluginEndpointSettings& shipped = PluginEndpointSettings::shared();
    for (const Plugin& plugin : Plugin::all()) {
        SCOPED_TRACE(plugin.id.toStdString());
        const std::optional<QUrl> url = plugin.remoteMCPURL(shipped);
        if (url && plugin.id != QLatin1String("unreal")) {
            EXPECT_EQ(url->scheme(), QStringLiteral("https"));
            EXPECT_TRUE(plugin.allowedHosts(shipped).contains(url->host()));
        }
    }
    // The resource is plain JSON naming only plugins.
    QFile file(QStringLiteral(":/qv/plugins/plugin-endpoints.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_FALSE(root.isEmpty());
    for (const QString& key : root.keys())
        EXPECT_TRUE(pluginIDFromRawValue(key)) << key.toStdString();
}

TEST(PluginCatalog, KeyFieldTextsOnlyForPastedKeyPlugins)
{
    const QSet<QString> withHints{"vidiq", "fal", "github", "stripe", "revenuecat", "cloudflare", "shopify", "slack", "resend"};
    for (const Plugin& plugin : Plugin::all()) {
        SCOPED_TRACE(plugin.id.toStdString());
        EXPECT_EQ(plugin.keyHint().has_value(), withHints.contains(plugin.id));
        if (!withHints.contains(plugin.id))
            EXPECT_EQ(plugin.keyPlaceholder(), QStringLiteral("API key"));
    }
    EXPECT_EQ(Plugin::card(PluginID::fal).keyPlaceholder(), QStringLiteral("key_id:key_secret"));
    EXPECT_EQ(Plugin::card(PluginID::cloudflare).keyPlaceholder(), QStringLiteral("Cloudflare API token"));
}

TEST(PluginToolRisk, EqualityComparesKindAndReason)
{
    EXPECT_EQ(PluginToolRisk::safeRead(), PluginToolRisk::safeRead());
    EXPECT_NE(PluginToolRisk::blocked("a"), PluginToolRisk::blocked("b"));
    EXPECT_NE(PluginToolRisk::blocked("a"), PluginToolRisk::unknown("a"));
    EXPECT_EQ(PluginToolRisk::creditUse("a"), PluginToolRisk::creditUse("a"));
    EXPECT_NE(PluginToolRisk::creditUse("a"), PluginToolRisk::externalWrite("a"));
}

TEST(PluginRiskDispatch, VidIQRulesInOrderOnTheLowerCasedName)
{
    const Plugin& vidiq = Plugin::card(PluginID::vidiq);
    const PluginToolRisk credit = PluginToolRisk::creditUse(
        QStringLiteral("May spend vidIQ credits; the exact cost depends on the tool and your plan."));
    const PluginToolRisk blocked = PluginToolRisk::blocked(QStringLiteral("Purchases and billing changes are blocked in this release."));
    const PluginToolRisk unknown = PluginToolRisk::unknown(QStringLiteral("vidIQ has not classified this action as a proven no-cost read."));
    const struct {
        const char* tool;
        PluginToolRisk risk;
    } cases[] = {
        {"vidiq_balance", PluginToolRisk::safeRead()},
        {"VIDIQ_User_Channels", PluginToolRisk::safeRead()},
        {"vidiq_balance_history", unknown}, // not the exact name, and "balance" is no rule
        {"Get_Channel_Stats", credit},
        {"buy_credits", credit},
        {"purchase_channel_report", blocked}, // purchases come before the credit words
        {"update_BILLING", blocked},
        {"keyword_research", credit},
        {"vidiq_trending_videos", credit},
        {"video_details", unknown},
        {"", unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vidiq.classifyTool(QString::fromLatin1(c.tool)), c.risk) << c.tool;
}

TEST(PluginRiskDispatch, YouTubeHasItsOwnTextAndOthersReachTheirPolicies)
{
    EXPECT_EQ(Plugin::card(PluginID::youtube).classifyTool(QStringLiteral("videos_list")),
              PluginToolRisk::unknown(QStringLiteral("YouTube has not classified this action.")));
    // A name no rule knows ends in each vendor's own sentence, or the default reason where
    // the plugin has no policy of its own yet.
    const QHash<QString, QString> fallThrough{
        {"youtube", "YouTube has not classified this action."},
        {"vidiq", "vidIQ has not classified this action as a proven no-cost read."},
        {"higgsfield", "Higgsfield has not classified this action as a proven no-cost read."},
        {"fal", "fal has not classified this action as a proven no-cost read."},
        {"github", "GitHub has not classified this action as a proven read-only call."},
        {"linear", "Linear has not classified this action as a proven read."},
        {"cloudflare", "Cloudflare has not classified this action as a proven read."},
        {"supabase", "Supabase has not classified this action as a proven read."},
        {"vercel", "Vercel has not classified this action as a proven read."},
        {"notion", "Notion has not classified this action as a proven workspace read."},
        {"sentry", "Sentry has not classified this action as a proven read."},
        {"stripe", "Stripe has not classified this action as a proven no-cost read."},
        {"revenuecat", "RevenueCat has not classified this action as a proven no-cost read."},
        {"resend", "Resend has not classified this action as a proven read."},
        {"metaads", "Meta Ads has not classified this action as a proven no-cost read."},
        {"googleads", "Google Ads has not classified this action as a proven no-cost read."},
        {"apollo", "Apollo has not classified this action as a no-credit read."},
        {"unity", "Unity has not classified this action as a proven read."},
        {"unreal", "Unreal has not classified this action as a proven read."},
        {"blender", "Blender has not classified this action as a proven read."},
        {"gmail", "Gmail has not classified this action."},
        {"quickbooks", "QuickBooks has not classified this action as a proven company read."},
        {"slack", "Slack has not classified this action as a proven read."},
        {"shopify", "Shopify has not classified this action as a proven store read."},
    };
    for (const Plugin& plugin : Plugin::all()) {
        const PluginToolRisk expected = PluginToolRisk::unknown(fallThrough.value(plugin.id, kDefaultReason));
        EXPECT_EQ(plugin.classifyTool(QStringLiteral("anything")), expected) << plugin.id.toStdString();
    }
    // The dispatch reaches the real policies.
    EXPECT_EQ(Plugin::card(PluginID::github).classifyTool(QStringLiteral("github:get_me")), PluginToolRisk::safeRead());
    EXPECT_EQ(Plugin::card(PluginID::cloudflare).classifyTool(QStringLiteral("purge_all")).kind(), PluginToolRisk::Kind::blocked);
}

TEST(PluginRiskDispatch, ApolloJudgesTheGatewayNameWithoutArguments)
{
    QStringList seen;
    const auto stub = [&](const PluginToolRisk& answer) {
        return [&, answer](const QString& name, const std::optional<QJsonObject>& arguments) {
            seen.append(name);
            EXPECT_FALSE(arguments) << "the catalogue never passes arguments";
            return answer;
        };
    };
    for (const PluginToolRisk& answer :
         {PluginToolRisk::safeRead(), PluginToolRisk::blocked("no"), PluginToolRisk::creditUse("credits"),
          PluginToolRisk::externalWrite("writes"), PluginToolRisk::unknown("unsure")}) {
        EXPECT_EQ(classifyApolloGatewayTool(QStringLiteral("people_search"), stub(answer)), answer);
    }
    EXPECT_EQ(seen, QStringList(5, QStringLiteral("mcp__apollo__people_search")));
}

} // namespace
} // namespace qv
