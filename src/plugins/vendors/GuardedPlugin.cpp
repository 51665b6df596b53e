/*
 * Puts a policy decision in front of another provider's tool calls. A call first goes through
 * `refusal`, which asks `pluginCallRisk` with this plugin's policy and vendor name, and it reaches
 * `inner` only when the answer is not blocked. The vendor classes at the end differ just in the
 * policy and the name they hand to the base.
 */
#include "plugins/vendors/GuardedPlugin.h"

#include "plugins/PluginCallRisk.h"
#include "plugins/PluginToolPolicies.h"

namespace qv {

using namespace Qt::StringLiterals;

GuardedPlugin::GuardedPlugin(std::shared_ptr<PluginToolProviding> inner, Policy policy, QString vendor)
    : inner(std::move(inner))
    , policy(policy)
    , vendor(vendor)
{
}

void GuardedPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    inner->listTools(std::move(done));
}

std::optional<PluginGatewayError> GuardedPlugin::refusal(const QString& name, const std::optional<QJsonObject>& arguments) const
{
    // The gateway asked about (or ran) this call on the same decision; this is the last look
    // before it leaves the machine.
    const PluginToolRisk risk = pluginCallRisk(policy, vendor, name, arguments);
    // Only the blocked kind stops a call. Every other kind returns none, so this check does not
    // ask whether an approval was given.
    if (risk.kind() == PluginToolRisk::Kind::blocked)
        return PluginGatewayError::denied(risk.reason());
    return std::nullopt;
}

void GuardedPlugin::callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                             std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    // A refusal is answered at once, before `callTool` returns, and `inner` never sees the call.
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

// This classifier takes the tool name alone, so the lambda drops the arguments to match `Policy`.
// It must stay without captures, because `Policy` is a plain function pointer.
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
