#include "plugins/vendors/GuardedPlugin.h"

#include "plugins/PluginActionFingerprint.h"
#include "plugins/PluginToolPolicies.h"

namespace qv {

using namespace Qt::StringLiterals;

GuardedPlugin::GuardedPlugin(std::shared_ptr<PluginToolProviding> inner, Policy policy, QString vendor)
    : inner(std::move(inner))
    , policy(policy)
    , vendor(vendor)
    , uninspectableText(vendor + u" write could not be inspected, so Quorvantel refused it."_s)
    , disguisedWriteText(vendor + u" call is named as a read, but its arguments change data, so Quorvantel refused it."_s)
{
}

void GuardedPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    inner->listTools(std::move(done));
}

std::optional<PluginGatewayError> GuardedPlugin::refusal(const QString& name, const std::optional<QJsonObject>& arguments) const
{
    const PluginToolRisk byName = policy(name, std::nullopt);
    std::optional<QJsonObject> inspected = arguments;
    // A number that is not finite has no JSON form (Qt writes it as null), so the policy
    // would judge other arguments than the upstream receives.
    if (arguments && !jsonNumbersAreFinite(*arguments)) {
        if (byName.kind() == PluginToolRisk::Kind::blocked)
            return PluginGatewayError::denied(byName.reason());
        if (byName.kind() != PluginToolRisk::Kind::safeRead)
            return PluginGatewayError::denied(uninspectableText);
        inspected.reset();
    }
    const PluginToolRisk risk = inspected ? policy(name, inspected) : byName;
    if (risk.kind() == PluginToolRisk::Kind::blocked)
        return PluginGatewayError::denied(risk.reason());
    // The gateway runs a name-only safe read without asking anyone.
    if (byName.kind() == PluginToolRisk::Kind::safeRead && risk.kind() != PluginToolRisk::Kind::safeRead)
        return PluginGatewayError::denied(disguisedWriteText);
    return std::nullopt;
}

void GuardedPlugin::callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                             std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    if (std::optional<PluginGatewayError> refused = refusal(name, arguments))
        return done(unexpected(PluginCallFailure(std::move(*refused))));
    inner->callTool(name, arguments, std::move(done));
}

void GuardedPlugin::shutdown(std::function<void()> done)
{
    inner->shutdown(std::move(done));
}

StripeGuardedPlugin::StripeGuardedPlugin(std::shared_ptr<PluginToolProviding> inner)
    : GuardedPlugin(std::move(inner), classifyStripeTool, u"Stripe"_s)
{
}

ResendGuardedPlugin::ResendGuardedPlugin(std::shared_ptr<PluginToolProviding> inner)
    : GuardedPlugin(std::move(inner), classifyResendTool, u"Resend"_s)
{
}

RevenueCatGuardedPlugin::RevenueCatGuardedPlugin(std::shared_ptr<PluginToolProviding> inner)
    : GuardedPlugin(
          std::move(inner), [](const QString& name, const std::optional<QJsonObject>&) { return classifyRevenueCatTool(name); },
          u"RevenueCat"_s)
{
}

MetaAdsGuardedPlugin::MetaAdsGuardedPlugin(std::shared_ptr<PluginToolProviding> inner)
    : GuardedPlugin(std::move(inner), classifyMetaAdsTool, u"Meta Ads"_s)
{
}

} // namespace qv
