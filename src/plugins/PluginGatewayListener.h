#pragma once

#include "net/PluginLoopbackHTTPServer.h"

#include <memory>
#include <mutex>

namespace qv {

// The gateway's one loopback listener, started on first need and kept for the life of the
// process. Starting is single-flight: callers that race each wait for the one start, and
// all get its port, so a later start can never move the port under an earlier session. A
// failed start leaves no listener, and the next caller tries again.
class PluginGatewayListener {
public:
    // Every running turn's agent client may hold a connection at once, and a burst of 128
    // parallel tool calls must not have its connections replaced by one another.
    static constexpr LoopbackConnectionLimits kLimits{std::chrono::seconds(10), 256};

    explicit PluginGatewayListener(PluginHTTPHandler handler, LoopbackConnectionLimits limits = kLimits);

    // The listener's port, starting it first when there is none. Blocks while the bind runs.
    Expected<quint16, PluginHTTPServerError> ensure();
    // 0 until a start succeeded.
    quint16 port() const;

private:
    const PluginHTTPHandler m_handler;
    const LoopbackConnectionLimits m_limits;
    mutable std::mutex m_lock;
    std::unique_ptr<PluginLoopbackHTTPServer> m_server;
};

} // namespace qv
