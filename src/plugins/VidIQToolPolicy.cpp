#include "plugins/PluginToolPolicies.h"

namespace qv {

// vidIQ's tools are judged on the lower-cased name alone, first rule wins: the two proven
// free reads, then purchases and billing, then anything that may spend credits.
PluginToolRisk classifyVidIQTool(const QString& toolName)
{
    const QString name = toolName.toLower();
    if (name == QLatin1String("vidiq_balance") || name == QLatin1String("vidiq_user_channels"))
        return PluginToolRisk::safeRead();
    const auto containsAny = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&](const char* w) { return name.contains(QLatin1String(w)); });
    };
    if (containsAny({"purchase", "billing"}))
        return PluginToolRisk::blocked(QStringLiteral("Purchases and billing changes are blocked in this release."));
    if (containsAny({"keyword", "search", "trend", "channel", "credit"}))
        return PluginToolRisk::creditUse(
            QStringLiteral("May spend vidIQ credits; the exact cost depends on the tool and your plan."));
    return PluginToolRisk::unknown(QStringLiteral("vidIQ has not classified this action as a proven no-cost read."));
}

} // namespace qv
