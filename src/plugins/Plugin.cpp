#include "plugins/Plugin.h"

#include "plugins/PluginToolPolicies.h"

namespace qv {

namespace {

const QString kLoopbackHosts[] = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral("::1")};

QSet<QString> loopbackHosts()
{
    return QSet<QString>(std::begin(kLoopbackHosts), std::end(kLoopbackHosts));
}

// The one address that is not a setting: the editor's own MCP server on this machine.
const QUrl& unrealEndpoint()
{
    static const QUrl url(QStringLiteral("http://127.0.0.1:8000/mcp"));
    return url;
}

bool isRemoteMCP(PluginID id)
{
    switch (id) {
    case PluginID::apollo:
    case PluginID::vidiq:
    case PluginID::higgsfield:
    case PluginID::fal:
    case PluginID::github:
    case PluginID::linear:
    case PluginID::stripe:
    case PluginID::revenuecat:
    case PluginID::cloudflare:
    case PluginID::supabase:
    case PluginID::vercel:
    case PluginID::notion:
    case PluginID::sentry:
    case PluginID::resend:
    case PluginID::metaads:
    case PluginID::unreal:
        return true;
    default:
        return false;
    }
}

std::optional<PluginID> cardID(const Plugin& plugin)
{
    return pluginIDFromRawValue(plugin.id);
}

} // namespace

const QList<Plugin>& Plugin::all()
{
    static const QList<Plugin> list = {
        {"x", "X", "X Corp", "Post, reply, and read your timeline."},
        {"apollo", "Apollo", "Apollo", "Find leads and enrich contacts mid-task."},
        {"vidiq", "vidIQ", "vidIQ", "Research keywords and read your channel stats."},
        {"higgsfield", "Higgsfield", "Higgsfield AI", "Generate images and videos with your Higgsfield credits."},
        {"fal", "fal", "fal", "Generate images and videos with your own fal key."},
        {"youtube", "YouTube", "Google", "Read and manage the connected channel."},
        {"github", "GitHub", "GitHub", "Read repos, issues, and pull requests with a GitHub PAT."},
        {"linear", "Linear", "Linear", "Find, create, and update issues, projects, and comments."},
        {"stripe", "Stripe", "Stripe", "Read customers, invoices, and the catalog. Charges and refunds stay blocked."},
        {"revenuecat", "RevenueCat", "RevenueCat", "Read subscribers, offerings, and charts. Promotional grants stay blocked."},
        {"cloudflare", "Cloudflare", "Cloudflare", "Manage Workers, DNS, R2, and D1 on your account."},
        {"gmail", "Gmail", "Google", "Read and send mail on the connected Google account."},
        {"supabase", "Supabase", "Supabase", "Inspect and change the builder's Supabase projects."},
        {"vercel", "Vercel", "Vercel", "Manage projects, deployments, and domains."},
        {"shopify", "Shopify", "Shopify", "Manage products, orders, and inventory."},
        {"slack", "Slack", "Slack", "Read channels and post with builder approval."},
        {"notion", "Notion", "Notion", "Search, read, and update pages in your Notion workspace."},
        {"sentry", "Sentry", "Sentry", "Search errors, issues, and traces on the connected Sentry org."},
        {"resend", "Resend", "Resend", "Send transactional email and read logs on the connected Resend account."},
        {"metaads", "Meta Ads", "Meta", "Read Meta campaigns. Going live needs approval."},
        {"googleads", "Google Ads", "Google", "Read Google Ads campaigns. Going live needs approval."},
        {"blender", "Blender", "Blender Foundation", "Inspect the open .blend and run bpy in the live session."},
        {"unreal", "Unreal Engine", "Epic Games", "Drive the running Unreal Editor through official MCP."},
        {"unity", "Unity", "Unity Technologies", "Inspect scenes and edit the live Unity project."},
        {"quickbooks", "QuickBooks", "Intuit", "Read the connected company's books. Creating, paying, and deleting stay blocked."},
    };
    return list;
}

const Plugin& Plugin::card(PluginID id)
{
    return all()[int(id)];
}

std::optional<QString> Plugin::displayName(const QString& id)
{
    for (const Plugin& plugin : all()) {
        if (plugin.id == id)
            return plugin.name;
    }
    return std::nullopt;
}

std::optional<QString> Plugin::logoImageName(bool onDark) const
{
    const std::optional<PluginID> pid = cardID(*this);
    if (!pid)
        return std::nullopt;
    switch (*pid) {
    case PluginID::apollo:
    case PluginID::vidiq:
    case PluginID::youtube:
    case PluginID::gmail:
    case PluginID::slack:
    case PluginID::googleads:
    case PluginID::blender:
        return QStringLiteral("plugin-") + id;
    default:
        return QStringLiteral("plugin-") + id + (onDark ? QStringLiteral("-onDark") : QStringLiteral("-onLight"));
    }
}

QString Plugin::symbolName() const
{
    const std::optional<PluginID> pid = cardID(*this);
    if (!pid)
        return QStringLiteral("puzzlepiece.extension");
    static const char* const symbols[kPluginIDCount] = {
        "at", // x
        "person.2.wave.2", // apollo
        "play.rectangle", // vidiq
        "sparkles", // higgsfield
        "photo.on.rectangle.angled", // fal
        "play.square.fill", // youtube
        "chevron.left.forwardslash.chevron.right", // github
        "line.3.horizontal", // linear
        "creditcard", // stripe
        "chart.bar.xaxis", // revenuecat
        "cloud", // cloudflare
        "envelope", // gmail
        "cylinder.split.1x2", // supabase
        "triangle.fill", // vercel
        "bag", // shopify
        "number.square", // slack
        "doc.text", // notion
        "ladybug", // sentry
        "paperplane", // resend
        "megaphone", // metaads
        "chart.bar", // googleads
        "paintbrush.pointed", // blender
        "gamecontroller", // unreal
        "cube", // unity
        "books.vertical", // quickbooks
    };
    return QString::fromLatin1(symbols[int(*pid)]);
}

std::optional<PluginUpstreamKind> Plugin::upstream(const PluginEndpointSettings& settings) const
{
    const std::optional<PluginID> pid = cardID(*this);
    if (!pid || *pid == PluginID::x)
        return std::nullopt;
    if (*pid == PluginID::unity)
        return PluginUpstreamKind::stdioMCP();
    if (const std::optional<QUrl> url = remoteMCPURL(settings))
        return PluginUpstreamKind::remoteMCP(*url);
    if (isRemoteMCP(*pid))
        return std::nullopt;
    return PluginUpstreamKind::localREST();
}

std::optional<QUrl> Plugin::remoteMCPURL(const PluginEndpointSettings& settings) const
{
    const std::optional<PluginID> pid = cardID(*this);
    if (!pid || !isRemoteMCP(*pid))
        return std::nullopt;
    if (*pid == PluginID::unreal)
        return unrealEndpoint();
    return settings.endpoint(*pid);
}

QSet<QString> Plugin::allowedHosts(const PluginEndpointSettings& settings) const
{
    const std::optional<PluginID> pid = cardID(*this);
    if (!pid)
        return {};
    switch (*pid) {
    case PluginID::x:
    case PluginID::unity:
    case PluginID::shopify:
        // Shopify's host is the store's own domain, known only once the store is connected.
        return {};
    case PluginID::blender:
    case PluginID::unreal:
        return loopbackHosts();
    default:
        return settings.hosts(*pid);
    }
}

PluginToolRisk classifyApolloGatewayTool(const QString& toolName, const ApolloToolClassifier& classify)
{
    return classify(QStringLiteral("mcp__apollo__") + toolName, std::nullopt);
}

PluginToolRisk Plugin::classifyTool(const QString& toolName) const
{
    const std::optional<PluginID> pid = cardID(*this);
    if (!pid)
        return unclassifiedToolRisk();
    switch (*pid) {
    case PluginID::x:
        return unclassifiedToolRisk();
    case PluginID::youtube:
        return PluginToolRisk::unknown(QStringLiteral("YouTube has not classified this action."));
    case PluginID::apollo:
        return classifyApolloGatewayTool(toolName, classifyApolloTool);
    case PluginID::vidiq:
        return classifyVidIQTool(toolName);
    case PluginID::higgsfield:
        return classifyHiggsfieldTool(toolName);
    case PluginID::fal:
        return classifyFalTool(toolName);
    case PluginID::github:
        return classifyGitHubTool(toolName);
    case PluginID::linear:
        return classifyLinearTool(toolName);
    case PluginID::stripe:
        return classifyStripeTool(toolName, std::nullopt);
    case PluginID::revenuecat:
        return classifyRevenueCatTool(toolName);
    case PluginID::cloudflare:
        return classifyCloudflareTool(toolName);
    case PluginID::gmail:
        return classifyGmailTool(toolName);
    case PluginID::supabase:
        return classifySupabaseTool(toolName);
    case PluginID::vercel:
        return classifyVercelTool(toolName);
    case PluginID::shopify:
        return classifyShopifyTool(toolName);
    case PluginID::slack:
        return classifySlackTool(toolName);
    case PluginID::notion:
        return classifyNotionTool(toolName);
    case PluginID::sentry:
        return classifySentryTool(toolName);
    case PluginID::resend:
        return classifyResendTool(toolName, std::nullopt);
    case PluginID::metaads:
        return classifyMetaAdsTool(toolName, std::nullopt);
    case PluginID::googleads:
        return classifyGoogleAdsTool(toolName, std::nullopt);
    case PluginID::blender:
        return classifyBlenderTool(toolName);
    case PluginID::unreal:
        return classifyUnrealTool(toolName);
    case PluginID::unity:
        return classifyUnityTool(toolName);
    case PluginID::quickbooks:
        return classifyQuickBooksTool(toolName);
    }
    return unclassifiedToolRisk();
}

QString Plugin::keyPlaceholder() const
{
    const std::optional<PluginID> pid = cardID(*this);
    switch (pid.value_or(PluginID::x)) {
    case PluginID::vidiq:
        return QStringLiteral("vidIQ MCP API key");
    case PluginID::fal:
        return QStringLiteral("key_id:key_secret");
    case PluginID::github:
        return QStringLiteral("ghp_… or github_pat_…");
    case PluginID::stripe:
        return QStringLiteral("rk_test_…");
    case PluginID::revenuecat:
        return QStringLiteral("sk_…");
    case PluginID::cloudflare:
        return QStringLiteral("Cloudflare API token");
    case PluginID::shopify:
        return QStringLiteral("your-store.myshopify.com:shpat_…");
    case PluginID::slack:
        return QStringLiteral("xoxb-…");
    case PluginID::resend:
        return QStringLiteral("re_…");
    default:
        return QStringLiteral("API key");
    }
}

std::optional<QString> Plugin::keyHint() const
{
    const std::optional<PluginID> pid = cardID(*this);
    switch (pid.value_or(PluginID::x)) {
    case PluginID::vidiq:
        return QStringLiteral("Paste an MCP API key from the vidIQ web app under Account → Settings → MCP. "
                              "Only vidIQ's Max plan has one.");
    case PluginID::fal:
        return QStringLiteral("Paste an API key with API scope from the keys page of your fal dashboard.");
    case PluginID::github:
        return QStringLiteral("Paste a classic (ghp_) or fine-grained (github_pat_) personal access token from "
                              "GitHub's personal access token settings.");
    case PluginID::stripe:
        return QStringLiteral("Paste a restricted key (rk_test_ or rk_live_) from the API keys page of your Stripe "
                              "dashboard, not a full secret key.");
    case PluginID::revenuecat:
        return QStringLiteral("Paste a v2 secret API key from your RevenueCat project settings → API keys. Prefer a "
                              "read-only key unless the agent needs to change the catalog. Public SDK keys (appl_, "
                              "goog_, amzn_) won't work.");
    case PluginID::cloudflare:
        return QStringLiteral("Paste an API token from the API Tokens page of your Cloudflare profile. Account "
                              "tokens need Account Settings: Read; IP-filtered tokens are not supported.");
    case PluginID::shopify:
        return QStringLiteral("Paste your store domain, a colon and the Admin API token from Settings → Apps → "
                              "Develop apps.");
    case PluginID::slack:
        return QStringLiteral("Paste the Bot User OAuth Token from your Slack app's settings under Your Apps → "
                              "OAuth & Permissions. It starts with xoxb-.");
    case PluginID::resend:
        return QStringLiteral("Paste an API key from Resend's API Keys page. Prefer Sending access scoped to one "
                              "verified domain.");
    default:
        return std::nullopt;
    }
}

} // namespace qv
