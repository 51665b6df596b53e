#include "plugins/PluginGatewayDescriptor.h"

#include "plugins/Plugin.h"
#include "plugins/PluginToolNames.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/StripeToolPolicy.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <QJsonDocument>
#include <QTextBoundaryFinder>

#include <mutex>

namespace qv {

namespace {

struct FixedPrefix {
    PluginID plugin;
    const char* hostRole; // the role of the host among the plugin's endpoint settings
    const char* path;
};

// The versioned API paths of the plugins whose REST clients build their own URLs; the
// hosts are settings, the paths are facts of each API.
const FixedPrefix kFixedPrefixes[] = {
    {PluginID::youtube, "googleAPI", "/youtube/v3/"},
    {PluginID::youtube, "googleAPI", "/upload/youtube/v3/"},
    {PluginID::youtube, "youTubeAnalyticsAPI", "/v2/reports"},
    {PluginID::gmail, "gmailAPI", "/gmail/v1/"},
    {PluginID::slack, "main", "/api/"},
    {PluginID::slack, "www", "/api/"},
    {PluginID::googleads, "googleAdsAPI", "/v25/"},
    {PluginID::quickbooks, "api", "/v3/company/"},
    {PluginID::quickbooks, "sandbox", "/v3/company/"},
};

bool hasFixedPrefixes(PluginID id)
{
    return id == PluginID::youtube || id == PluginID::gmail || id == PluginID::slack || id == PluginID::googleads
        || id == PluginID::quickbooks;
}

QStringList allowedPrefixesOf(PluginID id, const PluginUpstreamKind& upstream, const PluginEndpointSettings& settings)
{
    QStringList prefixes;
    if (hasFixedPrefixes(id)) {
        const QMap<QString, QString> hosts = settings.hostsByRole(id);
        for (const FixedPrefix& fixed : kFixedPrefixes) {
            const QString host = hosts.value(QLatin1String(fixed.hostRole));
            if (fixed.plugin == id && !host.isEmpty())
                prefixes.append(QStringLiteral("https://") + host + QLatin1String(fixed.path));
        }
    } else if (upstream.kind() == PluginUpstreamKind::Kind::remoteMCP) {
        prefixes.append(upstream.endpoint().toString(QUrl::FullyEncoded));
    }
    return prefixes;
}

std::optional<QString> noteByRisk(const PluginToolRisk& risk, const char* externalWriteNote)
{
    switch (risk.kind()) {
    case PluginToolRisk::Kind::externalWrite:
        return QString::fromUtf8(externalWriteNote);
    case PluginToolRisk::Kind::blocked:
        return QStringLiteral("Blocked. ") + risk.reason();
    default:
        return std::nullopt;
    }
}

std::optional<QString> shopifyNote(const QString& toolName)
{
    QString name = toolName.toLower();
    name.remove(QStringLiteral("mcp__quorvantel_plugins__shopify__"));
    name.remove(QStringLiteral("mcp__shopify__"));
    name.remove(QStringLiteral("shopify__"));
    const int index = shopifyToolIndex(name);
    if (index >= kShopifyFirstWriteIndex && index < 12)
        return QStringLiteral("Quorvantel will pause this call and ask the builder to approve it.");
    return std::nullopt;
}

template <class Visit>
void forEachScalar(const QString& text, Visit visit)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        char32_t scalar = text[i].unicode();
        if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        if (!visit(scalar, start, i))
            return;
    }
}

} // namespace

QString stripControlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    forEachScalar(text, [&](char32_t scalar, qsizetype start, qsizetype end) {
        const QChar::Category category = QChar::category(scalar);
        if (scalar == U'\n' || (category != QChar::Other_Control && category != QChar::Other_Format))
            out.append(QStringView(text).mid(start, end - start));
        return true;
    });
    return out;
}

QString firstScalars(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    int count = 0;
    qsizetype cut = text.size();
    forEachScalar(text, [&](char32_t, qsizetype start, qsizetype) {
        if (count == limit) {
            cut = start;
            return false;
        }
        ++count;
        return true;
    });
    return text.left(cut);
}

QMap<PluginID, PluginGatewayDescriptor> PluginGatewayDescriptor::buildCatalogue(const PluginEndpointSettings& settings)
{
    QMap<PluginID, PluginGatewayDescriptor> table;
    for (const Plugin& card : Plugin::catalog()) {
        const std::optional<PluginID> id = pluginIDFromRawValue(card.id);
        if (!id)
            continue;
        const std::optional<PluginUpstreamKind> upstream = card.upstream(settings);
        if (!upstream)
            continue;
        Q_ASSERT(!table.contains(*id));
        PluginGatewayDescriptor descriptor;
        descriptor.id = *id;
        descriptor.name = card.name;
        descriptor.upstream = *upstream;
        descriptor.classify = [card](const QString& toolName) { return card.classifyTool(toolName); };
        descriptor.allowedHosts = card.allowedHosts(settings);
        descriptor.allowedPrefixes = allowedPrefixesOf(*id, *upstream, settings);
        table.insert(*id, std::move(descriptor));
    }
    return table;
}

const QMap<PluginID, PluginGatewayDescriptor>& PluginGatewayDescriptor::catalogue()
{
    static std::once_flag once;
    static QMap<PluginID, PluginGatewayDescriptor> table;
    std::call_once(once, [] { table = buildCatalogue(PluginEndpointSettings::shared()); });
    return table;
}

const QHash<QString, PluginGatewayDescriptor>& PluginGatewayDescriptor::catalogueByRawID()
{
    static std::once_flag once;
    static QHash<QString, PluginGatewayDescriptor> table;
    std::call_once(once, [] {
        const auto& byID = catalogue();
        for (auto it = byID.begin(); it != byID.end(); ++it)
            table.insert(pluginIDRawValue(it.key()), it.value());
    });
    return table;
}

QString PluginGatewayDescriptor::safeToolName(PluginID plugin, const QString& toolName)
{
    QString mapped;
    mapped.reserve(toolName.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, toolName);
    qsizetype start = 0;
    while (start < toolName.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = toolName.size();
        const QStringView cluster = QStringView(toolName).mid(start, end - start);
        const char32_t first = cluster.toUcs4().value(0);
        if (QChar::isLetterOrNumber(first) || first == U'_' || first == U'-')
            mapped.append(cluster);
        else
            mapped.append(u'_');
        start = end;
    }
    return firstGraphemes(pluginIDRawValue(plugin) + QStringLiteral("__") + mapped, kSafeToolNameLimit);
}

std::optional<QString> PluginGatewayDescriptor::approvalNote(PluginID plugin, const QString& toolName)
{
    switch (plugin) {
    case PluginID::fal:
        if (normaliseFalToolName(toolName) == QLatin1String("run_model"))
            return QStringLiteral("Do not use for video or jobs that take more than a few seconds; use submit_job, "
                                  "then check_job, then get_job_result.");
        return std::nullopt;
    case PluginID::github:
        if (normaliseGitHubToolName(toolName) == QLatin1String("merge_pull_request"))
            return QStringLiteral("Merges on GitHub; Quorvantel will ask the builder to approve first.");
        return std::nullopt;
    case PluginID::stripe:
        return stripeToolNote(toolName);
    case PluginID::revenuecat:
        return revenueCatToolNote(toolName);
    case PluginID::cloudflare:
        if (normaliseCloudflareToolName(toolName) == QLatin1String("execute"))
            return QStringLiteral("Runs JavaScript against the builder's Cloudflare account. Search the API reference first. "
                                  "Do not rotate API tokens or print Worker secrets.");
        return std::nullopt;
    case PluginID::shopify:
        return shopifyNote(toolName);
    case PluginID::slack:
        if (classifySlackTool(toolName).kind() == PluginToolRisk::Kind::externalWrite)
            return QStringLiteral("Quorvantel will pause this call and ask the builder before it happens. Never auto-post.");
        return std::nullopt;
    case PluginID::sentry:
        return noteByRisk(classifySentryTool(toolName), "Needs builder approval. Never auto-resolve or assign production issues.");
    case PluginID::resend: {
        const PluginToolRisk risk = classifyResendTool(toolName, std::nullopt);
        if (risk.kind() == PluginToolRisk::Kind::externalWrite)
            return resendIsSingleSend(normaliseResendToolName(toolName))
                ? QStringLiteral("Needs builder approval. Never auto-send.")
                : QStringLiteral("Needs builder approval.");
        return noteByRisk(risk, "");
    }
    case PluginID::blender:
        return noteByRisk(classifyBlenderTool(toolName), "Needs builder approval. Never auto-run bpy in a production file.");
    case PluginID::unreal:
        return noteByRisk(classifyUnrealTool(toolName), "Needs builder approval. Never auto-run live-editor writes.");
    case PluginID::unity:
        return noteByRisk(classifyUnityTool(toolName), "Needs builder approval. Never auto-edit production scenes.");
    default:
        return std::nullopt;
    }
}

std::optional<MCPTool> PluginGatewayDescriptor::exposedTool(const QJsonObject& upstreamTool, const QString& safeName,
                                                            const QString& pluginName, const std::optional<QString>& note)
{
    if (QJsonDocument(upstreamTool).toJson(QJsonDocument::Compact).size() > kPluginToolDefinitionByteLimit)
        return std::nullopt;

    std::optional<QString> description;
    if (const QJsonValue value = upstreamTool.value(QLatin1String("description")); value.isString())
        description = firstScalars(stripControlCharacters(value.toString()), kExposedDescriptionScalarLimit);
    if (note && !note->isEmpty()) {
        const QString base = description.value_or(QString::fromLatin1(kConnectedPluginToolText));
        description = firstGraphemes(base + u' ' + *note, kExposedDescriptionLimit);
    }

    MCPTool tool;
    tool.name = safeName;
    if (const QJsonValue title = upstreamTool.value(QLatin1String("title")); title.isString())
        tool.title = firstGraphemes(title.toString(), kExposedTitleLimit);
    tool.description = u'[' + pluginName + QStringLiteral("] ")
        + description.value_or(QString::fromLatin1(kConnectedPluginToolText));
    tool.inputSchema = upstreamTool.value(QLatin1String("inputSchema")).toObject();
    if (const QJsonValue schema = upstreamTool.value(QLatin1String("outputSchema")); schema.isObject())
        tool.outputSchema = schema.toObject();
    if (const QJsonValue annotations = upstreamTool.value(QLatin1String("annotations")); annotations.isObject())
        tool.annotations = annotations.toObject();
    return tool;
}

} // namespace qv
