#include "plugins/PluginToolNames.h"

#include "plugins/PluginToolPolicies.h"

#include <QStringList>

namespace qv {

QString withoutPluginPrefixes(const QString& pluginID, const QString& toolName)
{
    QString name = toolName.toLower();
    name.remove(QStringLiteral("mcp__quorvantel_plugins__") + pluginID + QStringLiteral("__"));
    name.remove(QStringLiteral("mcp__") + pluginID + QStringLiteral("__"));
    name.remove(pluginID + QStringLiteral("__"));
    return name;
}

QString normalizedPluginToolName(const QString& pluginID, const QString& toolName)
{
    QString name = withoutPluginPrefixes(pluginID, toolName);
    name.remove(pluginID + QStringLiteral("/"));
    name.remove(pluginID + QStringLiteral(":"));
    return name;
}

int shopifyToolIndex(const QString& toolName)
{
    static const QStringList names = {
        "shopify_get_shop",        "shopify_list_products",    "shopify_get_product",     "shopify_list_orders",
        "shopify_get_inventory",   "shopify_create_product",   "shopify_update_product",  "shopify_update_inventory",
        "shopify_create_discount", "shopify_fulfill_order",    "shopify_add_comment",     "shopify_create_draft_order",
    };
    const qsizetype index = names.indexOf(toolName);
    return index < 0 ? int(names.size()) : int(index);
}

} // namespace qv
