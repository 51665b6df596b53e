/*
 * Turns the plugin catalogue, the current query and the store's card statuses into one flat row of
 * display values per visible plugin. refresh() lets the screen rules pick and order the plugins,
 * derives each row's texts and flags from the plugin and its connection, and hands the finished
 * list to the keyed base model. After the rows are in place it updates the no-match text and
 * signals only a real change. The row maps and the role list in the constructor use the same
 * names, so a role added to one has to be added to the other.
 */
#include "plugins/screen/PluginListModel.h"

#include "plugins/screen/PluginScreenRules.h"

namespace qv {

namespace {

// The string a card reads in its "route" role. The switch has no default, and anything but the
// three named routes leaves it and yields "none".
QString routeName(PluginConnectRoute route)
{
    switch (route) {
    case PluginConnectRoute::keyPanel:
        return QStringLiteral("keyPanel");
    case PluginConnectRoute::storeConnect:
        return QStringLiteral("storeConnect");
    case PluginConnectRoute::hostedSignIn:
        return QStringLiteral("hostedSignIn");
    case PluginConnectRoute::none:
        break;
    }
    return QStringLiteral("none");
}

QString actionName(ConnectControlContent::Action action)
{
    switch (action) {
    case ConnectControlContent::Action::connect:
        return QStringLiteral("connect");
    case ConnectControlContent::Action::disconnect:
        return QStringLiteral("disconnect");
    case ConnectControlContent::Action::none:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

// These names are the roles, and refresh() fills every one of them in each row. "key" holds the
// plugin id, which visibleIDs() reads back.
PluginListModel::PluginListModel(QObject* parent)
    : KeyedRowsModel({"key", "name", "vendor", "summary", "connectionState", "statusLine", "failed", "connectable", "control",
                      "controlTitle", "controlAction", "route", "keyPlugin", "keyPlaceholder", "keyHint", "logoDark",
                      "logoLight", "symbol", "help", "accessibleName", "note", "notice"},
                     parent)
{
}

void PluginListModel::refresh(const QString& query, const QMap<QString, PluginCardStatus>& statuses, const ConnectorLookup& hasConnector)
{
    // Sorting needs only the connections, so they are split from the statuses here; the notices
    // stay behind and are looked up per plugin below.
    QMap<QString, PluginConnection> connections;
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
        connections.insert(it.key(), it->connection);
    const QList<Plugin> visible = visiblePlugins(Plugin::all(), query, connections);
    QList<QVariantMap> rows;
    rows.reserve(visible.size());
    for (const Plugin& plugin : visible) {
        const PluginConnection connection = connections.value(plugin.id, PluginConnection::disconnected());
        // The lookup is tested first because calling an empty std::function throws; without one, a
        // key plugin counts as not connectable.
        const bool connectable = apiKeyConnectable(plugin.id, hasConnector && hasConnector(plugin.id));
        const ConnectControlContent control = connectControlContent(connection.state(), connectable);
        const QString status = pluginStatusLine(plugin, connection);
        const bool keyPlugin = isKeyPlugin(plugin.id);
        rows.append(QVariantMap{
            {QStringLiteral("key"), plugin.id},
            {QStringLiteral("name"), plugin.name},
            {QStringLiteral("vendor"), plugin.vendor},
            {QStringLiteral("summary"), plugin.summary},
            {QStringLiteral("connectionState"), PluginConnection::stateName(connection.state())},
            {QStringLiteral("statusLine"), status},
            {QStringLiteral("failed"), connection.state() == PluginConnection::State::failed},
            {QStringLiteral("connectable"), connectable},
            {QStringLiteral("control"), connectControlKindName(control.kind)},
            {QStringLiteral("controlTitle"), control.title},
            {QStringLiteral("controlAction"), actionName(control.action)},
            {QStringLiteral("route"), routeName(pluginConnectRoute(plugin.id))},
            {QStringLiteral("keyPlugin"), keyPlugin},
            {QStringLiteral("keyPlaceholder"), keyPlugin ? plugin.keyPlaceholder() : QString()},
            {QStringLiteral("keyHint"), keyPlugin ? plugin.keyHint().value_or(QString()) : QString()},
            {QStringLiteral("logoDark"), plugin.logoImageName(true).value_or(QString())},
            {QStringLiteral("logoLight"), plugin.logoImageName(false).value_or(QString())},
            {QStringLiteral("symbol"), plugin.symbolName()},
            {QStringLiteral("help"), plugin.vendor + QLatin1Char('\n') + status},
            {QStringLiteral("accessibleName"), plugin.name + QStringLiteral(", ") + plugin.vendor},
            {QStringLiteral("note"), pluginCardNote(plugin.id)},
            {QStringLiteral("notice"), statuses.contains(plugin.id) ? statuses.find(plugin.id)->notice : QString()},
        });
    }
    // The rows go in before the signal below, so a handler of noMatchTextChanged already finds the
    // new list.
    setRows(rows);
    // The text is compared, not just its emptiness: going from "foo" to "foox" with no match
    // either time signals again, while "foo" to "foo " does not, as the query is trimmed inside
    // the text.
    const QString noMatch = visible.isEmpty() ? pluginsNoMatchText(query) : QString();
    if (noMatch != m_noMatchText) {
        m_noMatchText = noMatch;
        emit noMatchTextChanged();
    }
}

QStringList PluginListModel::visibleIDs() const
{
    // Taken from the rows themselves, so the order is the one last set: connected plugins first,
    // then the rest.
    QStringList ids;
    for (const QVariantMap& row : rows())
        ids << row.value(QStringLiteral("key")).toString();
    return ids;
}

} // namespace qv
