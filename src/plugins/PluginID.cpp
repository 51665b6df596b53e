#include "plugins/PluginID.h"

namespace qv {

namespace {

constexpr std::array<const char*, kPluginIDCount> kRawValues = {
    "x", "apollo", "vidiq", "higgsfield", "fal", "youtube", "github", "linear", "stripe",
    "revenuecat", "cloudflare", "gmail", "supabase", "vercel", "shopify", "slack", "notion",
    "sentry", "resend", "metaads", "googleads", "blender", "unreal", "unity", "quickbooks",
};

} // namespace

const std::array<PluginID, kPluginIDCount>& allPluginIDs()
{
    static const std::array<PluginID, kPluginIDCount> ids = [] {
        std::array<PluginID, kPluginIDCount> all{};
        for (int i = 0; i < kPluginIDCount; ++i)
            all[size_t(i)] = PluginID(i);
        return all;
    }();
    return ids;
}

QString pluginIDRawValue(PluginID id)
{
    return QString::fromLatin1(kRawValues[size_t(id)]);
}

std::optional<PluginID> pluginIDFromRawValue(QStringView raw)
{
    for (int i = 0; i < kPluginIDCount; ++i) {
        if (raw == QLatin1String(kRawValues[size_t(i)]))
            return PluginID(i);
    }
    return std::nullopt;
}

} // namespace qv
