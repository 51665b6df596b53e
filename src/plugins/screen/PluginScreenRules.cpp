/*
 * Decides what the Plugins screen shows without holding any state: each function works from its
 * arguments and the plugin definitions. Filtering, sorting and grouping give the list of cards.
 * The connect kind of a plugin id then settles which way its card connects and whether its control
 * is usable, and the connection state settles the status line and the pill. The last functions
 * turn a page width into a grid width and that into a column count, so they are used in that
 * order.
 */
#include "plugins/screen/PluginScreenRules.h"

#include "plugins/PluginID.h"

#include <QCollator>
#include <QRegularExpression>

#include <algorithm>

namespace qv {

QList<Plugin> pluginsMatching(const QList<Plugin>& plugins, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return plugins;
    // QString::toLower maps by Unicode case alone, never by the user's locale.
    const QStringList words = trimmed.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QList<Plugin> out;
    for (const Plugin& plugin : plugins) {
        const QString name = plugin.name.toLower();
        const QString vendor = plugin.vendor.toLower();
        const QString summary = plugin.summary.toLower();
        // Each word may be found in a different field: "mail acme" keeps a plugin named "Mailbox"
        // from vendor "Acme". Words match anywhere inside a field, not only at its start.
        const bool all = std::all_of(words.cbegin(), words.cend(), [&](const QString& word) {
            return name.contains(word) || vendor.contains(word) || summary.contains(word);
        });
        if (all)
            out.append(plugin);
    }
    return out;
}

namespace {

// A connection that needs a new grant is grouped with the connected ones, so its card does not
// drop down the grid when the grant ends. A failed or connecting plugin, or one without an entry,
// sorts with the rest.
bool sortsWithConnected(const QMap<QString, PluginConnection>& connections, const QString& id)
{
    const auto it = connections.constFind(id);
    if (it == connections.cend())
        return false;
    return it->state() == PluginConnection::State::connected || it->state() == PluginConnection::State::needsReauth;
}

} // namespace

QList<Plugin> visiblePlugins(const QList<Plugin>& plugins, const QString& query,
                             const QMap<QString, PluginConnection>& connections)
{
    QList<Plugin> out = pluginsMatching(plugins, query);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // With numeric mode "Tool 2" comes before "Tool 10"; plain text order would reverse them.
    collator.setNumericMode(true);
    std::stable_sort(out.begin(), out.end(),
                     [&](const Plugin& a, const Plugin& b) { return collator.compare(a.name, b.name) < 0; });
    // This has to follow the sort, which would otherwise mix the two groups again. Being stable,
    // it leaves both groups in name order.
    std::stable_partition(out.begin(), out.end(),
                          [&](const Plugin& plugin) { return sortsWithConnected(connections, plugin.id); });
    return out;
}

PluginConnectRoute pluginConnectRoute(const QString& pluginID)
{
    switch (pluginConnectKind(pluginID)) {
    case PluginConnectKind::apiKey:
        return PluginConnectRoute::keyPanel;
    case PluginConnectKind::hostedSignIn:
        return PluginConnectRoute::hostedSignIn;
    case PluginConnectKind::google:
    case PluginConnectKind::intuit:
    case PluginConnectKind::meta:
    case PluginConnectKind::local:
        return PluginConnectRoute::storeConnect;
    case PluginConnectKind::none:
        break;
    }
    // Reached only when the connect kind is none. An unknown id gives an empty optional, which
    // never equals PluginID::x, so it ends as none.
    return pluginIDFromRawValue(pluginID) == PluginID::x ? PluginConnectRoute::keyPanel : PluginConnectRoute::none;
}

bool isKeyPlugin(const QString& pluginID)
{
    return pluginConnectKind(pluginID) == PluginConnectKind::apiKey;
}

// hasConnector matters to key plugins alone; the other kinds ignore it.
bool apiKeyConnectable(const QString& pluginID, bool hasConnector)
{
    switch (pluginConnectKind(pluginID)) {
    case PluginConnectKind::apiKey:
        return hasConnector;
    case PluginConnectKind::none:
        return false;
    default:
        return true;
    }
}

// For a connected account labelled "Work" with detail "Sales" the line is "Work — Sales", and
// without a detail just "Work". A connected plugin with no account falls back to its summary,
// while a failure without a message gives an empty line.
QString pluginStatusLine(const Plugin& plugin, const PluginConnection& connection)
{
    switch (connection.state()) {
    case PluginConnection::State::connected: {
        const PluginAccount* account = connection.account();
        if (!account)
            return plugin.summary;
        // A detail that is present but empty still gets its separator: the store said there
        // is a second line, and hiding that would tell the user less than it knows.
        return account->detail ? account->label + QStringLiteral(" — ") + *account->detail : account->label;
    }
    case PluginConnection::State::needsReauth: {
        const PluginAccount* account = connection.account();
        return (account ? account->label : QString()) + QStringLiteral(" — reconnect this channel (Google ended the grant).");
    }
    case PluginConnection::State::failed:
        return connection.message() ? *connection.message() : QString();
    case PluginConnection::State::disconnected:
    case PluginConnection::State::connecting:
        break;
    }
    return plugin.summary;
}

QString pluginCardNote(const QString& pluginID)
{
    if (pluginIDFromRawValue(pluginID) == PluginID::blender)
        return QStringLiteral("Blender's add-on listens on 127.0.0.1:9876 without a password; another program on this "
                              "computer holding that port would receive the code agents send.");
    return {};
}

ConnectControlContent connectControlContent(PluginConnection::State state, bool connectable)
{
    using Kind = ConnectControlContent::Kind;
    using Action = ConnectControlContent::Action;
    // Checked before the state, so a plugin that cannot be connected shows an inert "Preview" even
    // if its connection says connected.
    if (!connectable)
        return {Kind::preview, QStringLiteral("Preview"), Action::none};
    switch (state) {
    case PluginConnection::State::connected:
        return {Kind::connected, QStringLiteral("Connected"), Action::disconnect};
    case PluginConnection::State::connecting:
        // Cancelling an attempt uses the same action as disconnecting, so the page needs no
        // separate cancel call.
        return {Kind::connecting, QStringLiteral("Cancel"), Action::disconnect};
    case PluginConnection::State::needsReauth:
        return {Kind::reconnect, QStringLiteral("Reconnect"), Action::connect};
    case PluginConnection::State::disconnected:
    case PluginConnection::State::failed:
        break;
    }
    // A failed connection gets the same pill as a disconnected one; the failure itself appears in
    // the status line.
    return {Kind::connect, QStringLiteral("Connect"), Action::connect};
}

// These strings are the values of the list model's "control" role, so renaming one changes what
// the cards compare against.
QString connectControlKindName(ConnectControlContent::Kind kind)
{
    switch (kind) {
    case ConnectControlContent::Kind::preview:
        return QStringLiteral("preview");
    case ConnectControlContent::Kind::connected:
        return QStringLiteral("connected");
    case ConnectControlContent::Kind::connecting:
        return QStringLiteral("connecting");
    case ConnectControlContent::Kind::reconnect:
        return QStringLiteral("reconnect");
    case ConnectControlContent::Kind::connect:
        break;
    }
    return QStringLiteral("connect");
}

QString pluginsNoMatchText(const QString& query)
{
    return QStringLiteral("No plugins match \u201C") + query.trimmed() + QStringLiteral("\u201D.");
}

double pluginGridWidth(double pageWidth)
{
    // A page of 1000 is capped at 880 and gives 840 after padding; a page of 30 would give -10 and
    // is raised to 0.
    return std::max(0.0, std::min(PluginGridMetrics::maxColumnWidth, pageWidth) - 2 * PluginGridMetrics::padding);
}

int pluginGridColumns(double gridWidth)
{
    // n cards have only n - 1 gaps, so one spacing is added to the width before dividing by card
    // plus gap. At 840 that is 850 / 250, cut to 3 columns; 740 still fits 3, and 739 fits 2.
    const int fit = int((gridWidth + PluginGridMetrics::spacing) / (PluginGridMetrics::minCardWidth + PluginGridMetrics::spacing));
    // A grid narrower than one card, even of width 0, still gets a column.
    return std::max(1, fit);
}

} // namespace qv
