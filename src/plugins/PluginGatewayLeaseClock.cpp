#include "PluginGatewayLeaseClock.h"

namespace qv {

PluginGatewayLeaseClock::PluginGatewayLeaseClock(PluginGatewayTime time, std::function<void(const QUuid&)> expire)
    : m_time(std::move(time)), m_expire(std::move(expire))
{
}

PluginGatewayLeaseClock::~PluginGatewayLeaseClock()
{
    cancelAll();
}

QDateTime PluginGatewayLeaseClock::start(const QUuid& id)
{
    cancel(id);
    const QDateTime expiresAt = m_time.now().addMSecs(qint64(kLeaseSeconds * 1000));
    // Each task carries its own lease's end, so a task that outlived a renewal cannot end
    // the renewed lease even if its cancellation came too late.
    auto cancelTask = m_time.sleep(kLeaseSeconds, [this, id, expiresAt] {
        const auto lease = m_leases.constFind(id);
        if (lease == m_leases.cend() || lease->expiresAt != expiresAt)
            return;
        m_leases.erase(lease);
        m_expire(id);
    });
    m_leases.insert(id, Lease{expiresAt, std::move(cancelTask)});
    return expiresAt;
}

std::optional<QDateTime> PluginGatewayLeaseClock::renew(const QUuid& id)
{
    if (!m_leases.contains(id))
        return std::nullopt;
    return start(id);
}

void PluginGatewayLeaseClock::cancel(const QUuid& id)
{
    const auto lease = m_leases.find(id);
    if (lease == m_leases.end())
        return;
    auto cancelTask = std::move(lease->cancelTask);
    m_leases.erase(lease);
    if (cancelTask)
        cancelTask();
}

void PluginGatewayLeaseClock::cancelAll()
{
    const auto leases = std::exchange(m_leases, {});
    for (const Lease& lease : leases)
        if (lease.cancelTask)
            lease.cancelTask();
}

std::optional<QDateTime> PluginGatewayLeaseClock::expiresAt(const QUuid& id) const
{
    const auto lease = m_leases.constFind(id);
    if (lease == m_leases.cend())
        return std::nullopt;
    return lease->expiresAt;
}

} // namespace qv
