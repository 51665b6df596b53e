#pragma once

// What the connectors of relayed MCP servers and service plugins know of their own tool
// names: how a name is normalised before a policy reads it, and the approval notes some
// of them attach to their tools. Pure functions, callable from any thread.

#include <QString>

#include <optional>

namespace qv {

// The name lower-cased, then every occurrence of "mcp__quorvantel_plugins__<plugin>__",
// "mcp__<plugin>__", "<plugin>__", "<plugin>/" and "<plugin>:" removed, in that order.
QString normalizedPluginToolName(const QString& pluginID, const QString& toolName);
// The name lower-cased, then every occurrence of the first three of those removed, in order.
QString withoutPluginPrefixes(const QString& pluginID, const QString& toolName);

// The position of a Shopify tool (already lower-cased and stripped of prefixes) in the
// fixed list of twelve, or 12 when it is not one of them.
int shopifyToolIndex(const QString& toolName);
// The first write among the twelve: names at this index or beyond change the store.
inline constexpr int kShopifyFirstWriteIndex = 5;

} // namespace qv
