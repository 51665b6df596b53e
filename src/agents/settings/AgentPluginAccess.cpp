/*
 * Decides which plugins an agent's settings list, how each row reads, and how the list of disabled
 * ids changes when a switch moves. Plugins are on unless their id is in that list, so rows are
 * derived from the connections and the draft's disabled ids, with nothing kept between calls. The
 * stored profile's ids only influence which plugins are listed, not how a row looks.
 */
#include "agents/settings/AgentPluginAccess.h"

#include "plugins/PluginID.h"

#include <algorithm>

namespace qv::AgentPluginAccess {

namespace {

PluginConnection::State stateOf(const QMap<QString, PluginConnection>& connections, const QString& id)
{
    const auto it = connections.constFind(id);
    return it == connections.cend() ? PluginConnection::State::disconnected : it->state();
}

// Orders by Unicode scalar value: UTF-16 code units put U+E000..U+FFFF after the
// surrogates of U+10000 and above, which scalar order does not.
bool scalarLess(const QString& a, const QString& b)
{
    // UCS-4 joins each surrogate pair into one value. U+1F600 is stored as D83D DE00 and would
    // sort before U+FF5E by code unit; as 1F600 it sorts after it.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

} // namespace

QList<Plugin> listedPlugins(const QMap<QString, PluginConnection>& connections, const QStringList& storedDisabled,
                            const QStringList& draftDisabled)
{
    QList<Plugin> out;
    for (const Plugin& plugin : Plugin::catalog()) {
        // A catalogue entry whose id has no PluginID is left out along with x.
        const std::optional<PluginID> id = pluginIDFromRawValue(plugin.id);
        if (!id || *id == PluginID::x)
            continue;
        if (stateOf(connections, plugin.id) != PluginConnection::State::disconnected || storedDisabled.contains(plugin.id)
            || draftDisabled.contains(plugin.id))
            out.append(plugin);
    }
    return out;
}

QStringList withPluginEnabled(const QStringList& disabled, const QString& pluginID, bool on)
{
    QStringList out = disabled;
    if (on) {
        out.removeAll(pluginID);
        return out;
    }
    // An id already present returns the list untouched, unsorted even if it was out of order, so
    // the caller can compare lists to see that nothing changed.
    if (out.contains(pluginID))
        return out;
    out.append(pluginID);
    std::stable_sort(out.begin(), out.end(), scalarLess);
    return out;
}

QList<QVariantMap> rows(const QList<Plugin>& listed, const QMap<QString, PluginConnection>& connections,
                        const QStringList& draftDisabled)
{
    QList<QVariantMap> out;
    out.reserve(listed.size());
    for (const Plugin& plugin : listed) {
        const bool connected = stateOf(connections, plugin.id) == PluginConnection::State::connected;
        const bool on = !draftDisabled.contains(plugin.id);
        QString status;
        // The missing connection is reported before the switch position. A plugin that is both
        // unconnected and turned off asks for a reconnect, while "isOn" still says false.
        if (!connected)
            status = QStringLiteral("Reconnect on the Plugins screen");
        else if (!on)
            status = QStringLiteral("Turned off for this agent");
        else
            status = QStringLiteral("On for this agent");
        // The map is built before it is appended, so out is still empty for the first row and that
        // row alone has no divider above it.
        out.append(QVariantMap{
            {QStringLiteral("key"), plugin.id},
            {QStringLiteral("name"), plugin.name},
            {QStringLiteral("status"), status},
            {QStringLiteral("statusIsWarning"), !connected},
            {QStringLiteral("isOn"), on},
            {QStringLiteral("logoDark"), plugin.logoImageName(true).value_or(QString())},
            {QStringLiteral("logoLight"), plugin.logoImageName(false).value_or(QString())},
            {QStringLiteral("symbol"), plugin.symbolName()},
            {QStringLiteral("showsDivider"), !out.isEmpty()},
            {QStringLiteral("accessibleName"), QStringLiteral("Enable ") + plugin.name},
            {QStringLiteral("accessibleHint"),
             QStringLiteral("On by default \u2014 turn off to keep ") + plugin.name + QStringLiteral(" away from this agent")},
        });
    }
    return out;
}

QString hint(bool hasRows)
{
    if (hasRows)
        return QStringLiteral("Connected plugins are on for every agent. Turn one off to keep this agent out of that "
                              "account. Credit use, external writes, and unknown actions still require your approval.");
    return QStringLiteral(
        "Connect plugins on the Plugins screen \u2014 every agent can use them unless you turn one off here.");
}

} // namespace qv::AgentPluginAccess
