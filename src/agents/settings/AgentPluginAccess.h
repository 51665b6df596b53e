#pragma once

#include "plugins/Plugin.h"
#include "plugins/PluginConnection.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qv::AgentPluginAccess {

// Which plugins one agent may use: the rows of its settings' "Integrations" group and the
// switch that turns one off for it.

// The catalogue plugins the group lists, in catalogue order: every plugin but x whose
// connection is anything but disconnected (a plugin with no entry counts as disconnected),
// and every plugin turned off in the stored profile or in the draft, whatever its
// connection. So a plugin waiting for a new sign-in can still be turned off, and a row
// turned on in the draft stays until the draft is saved, so the switch can be undone.
QList<Plugin> listedPlugins(const QMap<QString, PluginConnection>& connections, const QStringList& storedDisabled,
                            const QStringList& draftDisabled);

// The draft's disabled ids after the switch of `pluginID` moved to `on`: on removes every
// occurrence; off appends the id unless present and sorts by Unicode scalar value.
QStringList withPluginEnabled(const QStringList& disabled, const QString& pluginID, bool on);

// The group's rows as maps with the roles "key" (the id), "name", "status",
// "statusIsWarning", "isOn", "logoDark", "logoLight", "symbol", "showsDivider",
// "accessibleName" and "accessibleHint".
QList<QVariantMap> rows(const QList<Plugin>& listed, const QMap<QString, PluginConnection>& connections,
                        const QStringList& draftDisabled);

// The group's hint, for a list with rows or an empty one.
QString hint(bool hasRows);

} // namespace qv::AgentPluginAccess
