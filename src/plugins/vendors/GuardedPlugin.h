#pragma once

#include "plugins/PluginToolDiscovery.h"
#include "plugins/PluginToolRisk.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace qv {

// The upstream of a plugin whose tools can move money, mail in bulk or start ad spend. The
// gateway decides on approval with `pluginCallRisk`; this wrapper takes the same decision
// again just before the call leaves the machine, and refuses what it finds blocked,
// approved or not. Listing and shutdown pass through;
// a call that passes is forwarded with exactly the name and arguments received. It holds no
// mutable state, so calls from several sessions may overlap.
class GuardedPlugin : public PluginToolProviding {
public:
    using Policy = PluginToolRisk (*)(const QString& toolName, const std::optional<QJsonObject>& arguments);

    GuardedPlugin(std::shared_ptr<PluginToolProviding> inner, Policy policy, QString vendor);

    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override;
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override;
    void shutdown(std::function<void()> done) override;

    // Why the call must not go, or none when it may.
    std::optional<PluginGatewayError> refusal(const QString& name, const std::optional<QJsonObject>& arguments) const;

    const std::shared_ptr<PluginToolProviding> inner;
    const Policy policy;
    const QString vendor;
};

class StripeGuardedPlugin final : public GuardedPlugin {
public:
    explicit StripeGuardedPlugin(std::shared_ptr<PluginToolProviding> inner);
};
class ResendGuardedPlugin final : public GuardedPlugin {
public:
    explicit ResendGuardedPlugin(std::shared_ptr<PluginToolProviding> inner);
};
class RevenueCatGuardedPlugin final : public GuardedPlugin {
public:
    explicit RevenueCatGuardedPlugin(std::shared_ptr<PluginToolProviding> inner);
};
class MetaAdsGuardedPlugin final : public GuardedPlugin {
public:
    explicit MetaAdsGuardedPlugin(std::shared_ptr<PluginToolProviding> inner);
};

} // namespace qv
