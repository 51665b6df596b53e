#include "PluginUpstreams.h"

namespace qv {

void StubRESTPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    done(QList<QJsonObject>());
}

void StubRESTPlugin::callTool(const QString&, const std::optional<QJsonObject>&,
                              std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    done(unexpected(PluginCallFailure(PluginGatewayError::denied(kToolNotGrantedText))));
}

void StubRESTPlugin::shutdown(std::function<void()> done)
{
    if (done)
        done();
}

} // namespace qv
