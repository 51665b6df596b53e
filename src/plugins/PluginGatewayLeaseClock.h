#pragma once

#include "PluginGatewayTime.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// When each of the gateway's sessions runs out, and the task that ends it then. A lease
// lasts 900 s from its start or its last renewal; a turn that runs longer renews it, so it
// does not lose its tools mid-turn. Used on the gateway's thread, whose event loop runs the
// tasks.
class PluginGatewayLeaseClock {
public:
    static constexpr double kLeaseSeconds = 900;

    // `expire` is called with a session's id when its lease runs out; the id is forgotten
    // first, so the call may start a new lease.
    PluginGatewayLeaseClock(PluginGatewayTime time, std::function<void(const QUuid&)> expire);
    ~PluginGatewayLeaseClock();
    PluginGatewayLeaseClock(const PluginGatewayLeaseClock&) = delete;
    PluginGatewayLeaseClock& operator=(const PluginGatewayLeaseClock&) = delete;

    // Starts (or restarts) the lease of `id` and returns when it expires.
    QDateTime start(const QUuid& id);
    // Moves a running lease's end to 900 s from now; nothing, changing nothing, for an id
    // that has none (never leased, released, revoked or already expired).
    std::optional<QDateTime> renew(const QUuid& id);
    // Ends the lease of `id` without calling `expire` (the session was released or revoked).
    void cancel(const QUuid& id);
    void cancelAll();

    std::optional<QDateTime> expiresAt(const QUuid& id) const;

private:
    struct Lease {
        QDateTime expiresAt;
        std::function<void()> cancelTask;
    };

    PluginGatewayTime m_time;
    std::function<void(const QUuid&)> m_expire;
    QHash<QUuid, Lease> m_leases;
};

} // namespace qv
