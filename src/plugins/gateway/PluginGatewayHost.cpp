#include "PluginGatewayHost.h"

namespace qv {

PluginGatewayHost::PluginGatewayHost(PluginGateway::Options options)
    : m_gateway(new PluginGateway(std::move(options))),
      m_leasing(m_gateway, [](PluginGatewayLeasing*) {})
{
    m_thread.setObjectName(QStringLiteral("plugin-gateway"));
    m_gateway->moveToThread(&m_thread);
    m_thread.start();
}

// The gateway is deleted on its own thread, which runs what was posted to it first; the
// thread's end runs that deferred delete.
PluginGatewayHost::~PluginGatewayHost()
{
    QMetaObject::invokeMethod(m_gateway, &QObject::deleteLater);
    m_thread.quit();
    m_thread.wait();
}

} // namespace qv
