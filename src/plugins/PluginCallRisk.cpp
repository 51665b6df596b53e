#include "plugins/PluginCallRisk.h"

#include "plugins/PluginActionFingerprint.h"
#include "plugins/PluginToolPolicies.h"

namespace qv {

namespace {

// Running without a card, asking, refusing.
int treatment(PluginToolRisk::Kind kind)
{
    switch (kind) {
    case PluginToolRisk::Kind::safeRead:
        return 0;
    case PluginToolRisk::Kind::creditUse:
    case PluginToolRisk::Kind::externalWrite:
    case PluginToolRisk::Kind::unknown:
        return 1;
    case PluginToolRisk::Kind::blocked:
        return 2;
    }
    return 2;
}

PluginToolRisk stricter(const PluginToolRisk& byName, const PluginToolRisk& byArguments)
{
    return treatment(byName.kind()) > treatment(byArguments.kind()) ? byName : byArguments;
}

PluginToolRisk judged(PluginCallPolicy policy, const QString& vendor, const QString& toolName, const PluginToolRisk& byName,
                      const std::optional<QJsonObject>& arguments)
{
    if (!arguments)
        return byName;
    if (!jsonNumbersAreFinite(*arguments)) {
        if (byName.kind() == PluginToolRisk::Kind::safeRead || byName.kind() == PluginToolRisk::Kind::blocked)
            return byName;
        return PluginToolRisk::blocked(uninspectableCallText(vendor));
    }
    return stricter(byName, policy(toolName, arguments));
}

} // namespace

QString uninspectableCallText(const QString& vendor)
{
    return vendor + QStringLiteral(" write could not be inspected, so Quorvantel refused it.");
}

std::optional<PluginCallPolicy> pluginCallPolicy(PluginID plugin)
{
    switch (plugin) {
    case PluginID::stripe:
        return classifyStripeTool;
    case PluginID::resend:
        return classifyResendTool;
    case PluginID::metaads:
        return classifyMetaAdsTool;
    case PluginID::googleads:
        return classifyGoogleAdsTool;
    default:
        return std::nullopt;
    }
}

PluginToolRisk pluginCallRisk(PluginCallPolicy policy, const QString& vendor, const QString& toolName,
                              const std::optional<QJsonObject>& arguments)
{
    return judged(policy, vendor, toolName, policy(toolName, std::nullopt), arguments);
}

PluginToolRisk pluginCallRisk(PluginID plugin, const QString& vendor, const QString& toolName, const PluginToolRisk& byName,
                              const std::optional<QJsonObject>& arguments)
{
    const std::optional<PluginCallPolicy> policy = pluginCallPolicy(plugin);
    if (!policy)
        return byName;
    return judged(*policy, vendor, toolName, byName, arguments);
}

} // namespace qv
