#pragma once

#include "plugins/PluginID.h"
#include "plugins/PluginToolRisk.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace qv {

// A vendor policy that reads a call's arguments as well as its tool name.
using PluginCallPolicy = PluginToolRisk (*)(const QString& toolName, const std::optional<QJsonObject>& arguments);

// The policy of a plugin whose calls can be judged differently once their arguments are
// seen (the guarded relays and Google Ads); none for the plugins that decide by name.
std::optional<PluginCallPolicy> pluginCallPolicy(PluginID plugin);

// The class of one call, the only one the gateway and the guards act on. The name's class
// and the arguments' class are both taken and the stricter treatment wins: running without
// a card, then asking, then refusing. Between two classes that both ask, the arguments'
// class is shown, since it describes what will be sent. Arguments holding a number with no
// JSON form (which the upstream would receive as null) cannot be judged: a call whose name
// is not a safe read is then refused with "<vendor> write could not be inspected, ...".
PluginToolRisk pluginCallRisk(PluginCallPolicy policy, const QString& vendor, const QString& toolName,
                              const std::optional<QJsonObject>& arguments);
// The same for a routed call, from the class its name was given when it was listed.
PluginToolRisk pluginCallRisk(PluginID plugin, const QString& vendor, const QString& toolName, const PluginToolRisk& byName,
                              const std::optional<QJsonObject>& arguments);

// "<vendor> write could not be inspected, so Quorvantel refused it."
QString uninspectableCallText(const QString& vendor);

} // namespace qv
