#include "plugins/PluginGatewayLaunch.h"

namespace qv {

QUrl PluginGatewayLaunch::agentEndpoint() const
{
    // A relative or empty URL has no components to rebuild from.
    if (!endpoint.isValid() || endpoint.isRelative() || endpoint.host().isEmpty())
        return endpoint;
    QUrl agent = endpoint;
    agent.setPath(QStringLiteral("/agent"), QUrl::StrictMode);
    return agent.isValid() ? agent : endpoint;
}

} // namespace qv
