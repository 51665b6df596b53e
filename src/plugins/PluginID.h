#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qv {

// Every plugin the application knows, in the order the catalogue lists them. The raw value
// of a case is its name ("gmail", "googleads"); that string is what connections, agent
// profiles and tool names store, and it is the only way back to a case.
enum class PluginID {
    x,
    apollo,
    vidiq,
    higgsfield,
    fal,
    youtube,
    github,
    linear,
    stripe,
    revenuecat,
    cloudflare,
    gmail,
    supabase,
    vercel,
    shopify,
    slack,
    notion,
    sentry,
    resend,
    metaads,
    googleads,
    blender,
    unreal,
    unity,
    quickbooks,
};

inline constexpr int kPluginIDCount = 25;

// All cases in their order.
const std::array<PluginID, kPluginIDCount>& allPluginIDs();

QString pluginIDRawValue(PluginID id);

// An exact, case-sensitive match against the raw values: " gmail" and "Gmail" are no plugin.
std::optional<PluginID> pluginIDFromRawValue(QStringView raw);

} // namespace qv
