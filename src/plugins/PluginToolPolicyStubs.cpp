#include "plugins/PluginToolPolicies.h"

// Stand-ins for the policies of plugins whose connectors have not landed: every action is
// unclassified (so the gateway asks the builder about each call) and no plugin summary
// exists (so the approval card shows the common summary). Each connector replaces its lines.

namespace qv {

PluginToolRisk unclassifiedToolRisk()
{
    return PluginToolRisk::unknown(QString::fromLatin1(kUnclassifiedToolReason));
}

PluginToolRisk classifyGoogleAdsTool(const QString&, const std::optional<QJsonObject>&) { return unclassifiedToolRisk(); }

} // namespace qv
