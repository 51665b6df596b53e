#pragma once

#include "plugins/Plugin.h"
#include "plugins/PluginConnection.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace qv {

// The rules of the Plugins screen, kept apart from any view so each can be checked alone.

// The rows whose name, vendor or summary holds every word of the query, in input order.
// The query is trimmed and lower-cased without any locale folding; a blank query keeps all.
// The id is never searched: it is not text the user sees.
QList<Plugin> pluginsMatching(const QList<Plugin>& plugins, const QString& query);

// What the grid shows: the matches sorted by name (case-insensitive, digits by value, stable),
// then those connected or needing a new grant moved ahead, each group keeping its order.
QList<Plugin> visiblePlugins(const QList<Plugin>& plugins, const QString& query,
                             const QMap<QString, PluginConnection>& connections);

// Whether a card's control may be used: every sign-in and store-connected plugin, a key
// plugin only when the store has a connector for its key; never x or an unknown id.
bool apiKeyConnectable(const QString& pluginID, bool hasConnector);

// What a card's connect click does.
enum class PluginConnectRoute {
    keyPanel, // opens the card's key panel (key plugins, and x, which never gets there)
    storeConnect, // the store's own sign-in or local check, with an empty secret
    hostedSignIn, // the hosted MCP server's sign-in
    none, // an id that names no plugin
};
PluginConnectRoute pluginConnectRoute(const QString& pluginID);
bool isKeyPlugin(const QString& pluginID);

// The card's second line: the account for a connected plugin, the failure as the store
// worded it, else the plugin's summary.
QString pluginStatusLine(const Plugin& plugin, const PluginConnection& connection);

// A standing warning the card shows under its header; empty for most plugins. Blender's
// add-on takes code from whoever holds its port, and the user should know that before
// connecting it.
QString pluginCardNote(const QString& pluginID);

// The card's status-and-action pill.
struct ConnectControlContent {
    enum class Kind { preview, connected, connecting, reconnect, connect };
    enum class Action { none, connect, disconnect };
    Kind kind;
    QString title; // "Preview", "Connected", "Cancel", "Reconnect" or "Connect"
    Action action;
    friend bool operator==(const ConnectControlContent&, const ConnectControlContent&) = default;
};
ConnectControlContent connectControlContent(PluginConnection::State state, bool connectable);
QString connectControlKindName(ConnectControlContent::Kind kind);

// "No plugins match “<trimmed query>”."
QString pluginsNoMatchText(const QString& query);

// The grid: the page's column is at most 880 wide with 20 of padding on each side, and its
// cards adapt between 240 and 360 wide, 10 apart.
struct PluginGridMetrics {
    static constexpr double maxColumnWidth = 880;
    static constexpr double padding = 20;
    static constexpr double minCardWidth = 240;
    static constexpr double maxCardWidth = 360;
    static constexpr double spacing = 10;
};
// The grid's width inside a page of that width.
double pluginGridWidth(double pageWidth);
// How many cards fit side by side in a grid of that width; at least one.
int pluginGridColumns(double gridWidth);

} // namespace qv
