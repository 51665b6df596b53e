#include "plugins/PluginGatewayError.h"

namespace qv {

QString PluginGatewayError::description() const
{
    switch (m_kind) {
    case Kind::unavailable:
    case Kind::denied:
        return m_message;
    case Kind::noConnectedPlugins:
        return QStringLiteral("None of this agent's enabled plugins are connected. Connect them on the Plugins screen.");
    case Kind::unauthorized:
        return QStringLiteral("This plugin session is missing, expired, or revoked.");
    }
    return m_message;
}

} // namespace qv
