#include "PluginGatewayListener.h"

namespace qv {

PluginGatewayListener::PluginGatewayListener(PluginHTTPHandler handler, LoopbackConnectionLimits limits)
    : m_handler(std::move(handler)), m_limits(limits)
{
}

Expected<quint16, PluginHTTPServerError> PluginGatewayListener::ensure()
{
    std::lock_guard guard(m_lock);
    if (m_server)
        return m_server->port();
    auto server = std::make_unique<PluginLoopbackHTTPServer>(m_handler, m_limits);
    auto started = server->start();
    if (started)
        m_server = std::move(server);
    return started;
}

quint16 PluginGatewayListener::port() const
{
    std::lock_guard guard(m_lock);
    return m_server ? m_server->port() : 0;
}

} // namespace qv
