#include "PluginGatewayHost.h"

#include <mutex>

namespace qv {

// What callers hold instead of the gateway itself. A call that was already queued somewhere
// (a chat store giving back its last session, say) can run after the host has gone, as it does
// when the user signs out right after a turn; from then on the handle answers by itself.
class PluginGatewayHost::Link final : public PluginGatewayLeasing {
public:
    explicit Link(PluginGateway* gateway) : m_gateway(gateway) {}

    void lease(PluginGatewayLeaseRequest request, LeaseCompletion done) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_gateway)
                return m_gateway->lease(std::move(request), std::move(done));
        }
        if (done)
            done(unexpected(PluginGatewayError::unavailable(QStringLiteral("The plugin gateway has stopped."))));
    }
    void renew(const QUuid& sessionID, RenewCompletion done) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_gateway)
                return m_gateway->renew(sessionID, std::move(done));
        }
        if (done)
            done(std::nullopt);
    }
    void release(const QUuid& sessionID) override
    {
        std::lock_guard lock(m_mutex);
        if (m_gateway)
            m_gateway->release(sessionID);
    }
    void releaseAll() override
    {
        std::lock_guard lock(m_mutex);
        if (m_gateway)
            m_gateway->releaseAll();
    }

    // Every call that got in before this has been posted to the gateway's thread.
    void cut()
    {
        std::lock_guard lock(m_mutex);
        m_gateway = nullptr;
    }

private:
    std::mutex m_mutex;
    PluginGateway* m_gateway;
};

PluginGatewayHost::PluginGatewayHost(PluginGateway::Options options)
    : m_gateway(new PluginGateway(std::move(options))),
      m_link(std::make_shared<Link>(m_gateway))
{
    m_thread.setObjectName(QStringLiteral("plugin-gateway"));
    m_gateway->moveToThread(&m_thread);
    m_thread.start();
}

// The gateway is deleted on its own thread, which runs what was posted to it first; the
// thread's end runs that deferred delete.
PluginGatewayHost::~PluginGatewayHost()
{
    m_link->cut();
    QMetaObject::invokeMethod(m_gateway, &QObject::deleteLater);
    m_thread.quit();
    m_thread.wait();
}

std::shared_ptr<PluginGatewayLeasing> PluginGatewayHost::leasing() const
{
    return m_link;
}

} // namespace qv
