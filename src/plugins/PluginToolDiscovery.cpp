#include "plugins/PluginToolDiscovery.h"

#include "plugins/PluginActionFingerprint.h"
#include "plugins/PluginToolPolicies.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace qv {

namespace {

using ChildOutcome = Expected<PluginGatewayDiscoveryResult, PluginGatewayError>;

// What the children of one discovery share with the parent, all on one thread.
struct Discovery {
    PluginDiscoveryCompletion done;
    int pending = 0;
    QList<PluginGatewayDiscoveryResult> collected;
    // Set when the first failure is collected: children still running stop at their next
    // step and whatever they still open is shut down rather than collected.
    bool cancelled = false;
};

void failAfterShutdown(const std::shared_ptr<PluginToolProviding>& provider, PluginGatewayError error,
                       const std::function<void(ChildOutcome)>& report)
{
    provider->shutdown([error = std::move(error), report] { report(unexpected(error)); });
}

void vetListing(PluginGatewayDiscoveryResult result, const std::function<void(ChildOutcome)>& report)
{
    if (result.tools.size() > kPluginToolLimit)
        return failAfterShutdown(result.provider, PluginGatewayError::unavailable(kTooManyPluginToolsText), report);
    if (auto refusal = encodePluginPayload(result.tools, kPluginCatalogueTooLargeText))
        return failAfterShutdown(result.provider, *refusal, report);
    report(std::move(result));
}

void discoverUpstream(const std::shared_ptr<Discovery>& discovery, const PluginGatewayDescriptor& descriptor,
                      const PluginGatewayCredential& credential, const std::shared_ptr<PluginUpstreamCreating>& factory,
                      const QString& workspacePath, std::function<void(ChildOutcome)> report)
{
    factory->makeUpstream(descriptor, credential, workspacePath,
                          [discovery, descriptor, report](Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError> made) {
        if (!made)
            return report(unexpected(made.error()));
        const std::shared_ptr<PluginToolProviding> provider = *made;
        if (discovery->cancelled)
            return failAfterShutdown(provider, PluginGatewayError::unavailable(QString()), report);
        provider->listTools([descriptor, provider, report](Expected<QList<QJsonObject>, PluginGatewayError> listed) {
            if (!listed)
                return failAfterShutdown(provider, listed.error(), report);
            vetListing({descriptor.id, descriptor, provider, std::move(*listed)}, report);
        });
    });
}

void collect(const std::shared_ptr<Discovery>& discovery, ChildOutcome outcome)
{
    --discovery->pending;
    if (discovery->cancelled) {
        // Finished after the failure: not collected, but its upstream is still ours to close.
        if (outcome)
            outcome->provider->shutdown([] {});
        return;
    }
    if (!outcome) {
        discovery->cancelled = true;
        QList<std::shared_ptr<PluginToolProviding>> providers;
        for (const PluginGatewayDiscoveryResult& result : std::as_const(discovery->collected))
            providers.append(result.provider);
        discovery->collected.clear();
        shutDownPluginProviders(std::move(providers), [discovery, error = outcome.error()] { discovery->done(unexpected(error)); });
        return;
    }
    discovery->collected.append(std::move(*outcome));
    if (discovery->pending > 0)
        return;
    QList<PluginGatewayDiscoveryResult> results = std::move(discovery->collected);
    std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) {
        return pluginIDRawValue(a.pluginID) < pluginIDRawValue(b.pluginID);
    });
    discovery->done(std::move(results));
}

} // namespace

bool PluginCatalogueBytes::add(const QJsonObject& tool)
{
    if (!jsonNumbersAreFinite(tool))
        return false;
    m_size += QJsonDocument(tool).toJson(QJsonDocument::Compact).size() + (m_count > 0 ? 1 : 0);
    ++m_count;
    return true;
}

std::optional<PluginGatewayError> encodePluginPayload(const PluginCatalogueBytes& bytes, const QString& refusal)
{
    if (bytes.size() > kPluginCatalogueByteLimit)
        return PluginGatewayError::unavailable(refusal);
    return std::nullopt;
}

std::optional<PluginGatewayError> encodePluginPayload(const QList<QJsonObject>& tools, const QString& refusal)
{
    PluginCatalogueBytes bytes;
    for (const QJsonObject& tool : tools) {
        if (!bytes.add(tool))
            return PluginGatewayError::unavailable(kPluginDataInvalidText);
    }
    return encodePluginPayload(bytes, refusal);
}

std::optional<PluginGatewayError> encodePluginPayload(const MCPCallToolResult& result, const QString& refusal)
{
    const QJsonObject json = result.toJson();
    // Qt writes a NaN or an infinity as null, which would pass a changed result on.
    if (!jsonNumbersAreFinite(json))
        return PluginGatewayError::unavailable(kPluginDataInvalidText);
    if (QJsonDocument(json).toJson(QJsonDocument::Compact).size() > kPluginCallResultByteLimit)
        return PluginGatewayError::unavailable(refusal);
    return std::nullopt;
}

std::optional<PluginGatewayError> encodePluginCallResult(const MCPCallToolResult& result, const QString& pluginName)
{
    return encodePluginPayload(result, pluginName + QStringLiteral(" returned more data than Quorvantel can safely pass to an agent."));
}

void discoverUpstreams(const QList<PluginID>& ids, const QHash<QString, PluginGatewayCredential>& credentials,
                       std::shared_ptr<PluginUpstreamCreating> factory, const QString& workspacePath,
                       PluginDiscoveryCompletion done, const QMap<PluginID, PluginGatewayDescriptor>& catalogue)
{
    struct Child {
        PluginGatewayDescriptor descriptor;
        PluginGatewayCredential credential;
    };
    QList<Child> children;
    for (PluginID id : ids) {
        const auto descriptor = catalogue.constFind(id);
        const auto credential = credentials.constFind(pluginIDRawValue(id));
        if (descriptor == catalogue.constEnd() || credential == credentials.constEnd())
            continue;
        children.append({*descriptor, *credential});
    }
    if (children.isEmpty())
        return done(QList<PluginGatewayDiscoveryResult>());

    auto discovery = std::make_shared<Discovery>();
    discovery->done = std::move(done);
    discovery->pending = int(children.size());
    for (const Child& child : std::as_const(children)) {
        // An upstream that answers at once can fail the discovery before the rest start.
        if (discovery->cancelled)
            break;
        discoverUpstream(discovery, child.descriptor, child.credential, factory, workspacePath,
                         [discovery](ChildOutcome outcome) { collect(discovery, std::move(outcome)); });
    }
}

Expected<QMap<QString, GatewayToolRoute>, PluginGatewayError>
buildGatewayToolRoutes(const QList<PluginGatewayDiscoveryResult>& results)
{
    QMap<QString, GatewayToolRoute> routes;
    for (const PluginGatewayDiscoveryResult& result : results) {
        const PluginGatewayDescriptor& descriptor = result.descriptor;
        QList<QJsonObject> tools = result.tools;
        std::stable_sort(tools.begin(), tools.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value(QLatin1String("name")).toString() < b.value(QLatin1String("name")).toString();
        });
        for (const QJsonObject& tool : std::as_const(tools)) {
            const QString name = tool.value(QLatin1String("name")).toString();
            const QString safeName = PluginGatewayDescriptor::safeToolName(result.pluginID, name);
            if (routes.contains(safeName))
                return unexpected(PluginGatewayError::unavailable(
                    descriptor.name
                    + QStringLiteral(" published two tools with the same safe name. Quorvantel refused the ambiguous catalog.")));
            const std::optional<MCPTool> exposed = PluginGatewayDescriptor::exposedTool(
                tool, safeName, descriptor.name, PluginGatewayDescriptor::approvalNote(result.pluginID, name));
            if (!exposed)
                return unexpected(PluginGatewayError::unavailable(
                    descriptor.name
                    + QStringLiteral(" published a tool definition larger than Quorvantel can safely expose.")));
            const PluginToolRisk risk = descriptor.classify ? descriptor.classify(name) : unclassifiedToolRisk();
            routes.insert(safeName, {*exposed, name, result.pluginID, descriptor.name, risk});
        }
    }
    return routes;
}

void shutDownPluginProviders(QList<std::shared_ptr<PluginToolProviding>> providers, std::function<void()> then)
{
    if (providers.isEmpty()) {
        if (then)
            then();
        return;
    }
    const std::shared_ptr<PluginToolProviding> first = providers.takeFirst();
    first->shutdown([providers = std::move(providers), then = std::move(then)]() mutable {
        shutDownPluginProviders(std::move(providers), std::move(then));
    });
}

} // namespace qv
