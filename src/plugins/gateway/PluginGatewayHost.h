#pragma once

#include "plugins/gateway/PluginGateway.h"

#include <QThread>

#include <memory>

namespace qv {

// The application's one gateway on a thread of its own, from construction until this host
// goes, which ends every session and then the thread. Whoever holds `leasing()` must be gone
// (or no longer call it) by then: the host owns the gateway.
class PluginGatewayHost {
public:
    explicit PluginGatewayHost(PluginGateway::Options options);
    ~PluginGatewayHost();
    PluginGatewayHost(const PluginGatewayHost&) = delete;
    PluginGatewayHost& operator=(const PluginGatewayHost&) = delete;

    // Lives on the host's thread: connect to its signals; its public operations are safe to
    // call from any thread.
    PluginGateway* gateway() const { return m_gateway; }
    std::shared_ptr<PluginGatewayLeasing> leasing() const { return m_leasing; }

private:
    QThread m_thread;
    PluginGateway* m_gateway;
    std::shared_ptr<PluginGatewayLeasing> m_leasing;
};

} // namespace qv
