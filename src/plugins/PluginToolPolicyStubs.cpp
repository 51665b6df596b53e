#include "plugins/PluginToolPolicies.h"

// The answer for an action no plugin's rules recognise: unclassified, so the gateway asks
// the builder about each such call.

namespace qv {

PluginToolRisk unclassifiedToolRisk()
{
    return PluginToolRisk::unknown(QString::fromLatin1(kUnclassifiedToolReason));
}

} // namespace qv
