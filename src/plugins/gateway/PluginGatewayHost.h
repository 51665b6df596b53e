#pragma once

#include "plugins/gateway/PluginGateway.h"

#include <QThread>

#include <memory>

namespace qv {

// The application's one gateway on a thread of its own, from construction until this host
// goes, which ends every session and then the thread. `leasing()` may outlive the host: after
// it, a lease fails as unavailable, a renewal finds no session and the rest do nothing.
class PluginGatewayHost {
public:
    explicit PluginGatewayHost(PluginGateway::Options options);
    ~PluginGatewayHost();
    PluginGatewayHost(const PluginGatewayHost&) = delete;
    PluginGatewayHost& operator=(const PluginGatewayHost&) = delete;

    // Lives on the host's thread: connect to its signals; its public operations are safe to
    // call from any thread.
    PluginGateway* gateway() const { return m_gateway; }
    std::shared_ptr<PluginGatewayLeasing> leasing() const;

private:
    class Link;
    QThread m_thread;
    PluginGateway* m_gateway;
    std::shared_ptr<Link> m_link;
};

} // namespace qv
