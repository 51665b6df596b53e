#pragma once

#include "PluginHTTPRequest.h"
#include "PluginHTTPResponse.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The completion a loopback handler receives with its request. Call it once, from any
// thread, with the response; later calls are ignored. When every copy is gone without a
// call, the connection is closed without a reply, so a handler that loses a request cannot
// hold its connection open for ever.
class PluginHTTPResponder {
public:
    // `deliver` receives the response, or nothing when the responder was dropped unused.
    explicit PluginHTTPResponder(std::function<void(std::optional<PluginHTTPResponse>)> deliver);

    void operator()(PluginHTTPResponse response) const;

private:
    struct State {
        std::function<void(std::optional<PluginHTTPResponse>)> deliver;
        std::atomic<bool> used{false};
        ~State();
    };
    std::shared_ptr<State> m_state;
};

// Called on the server's thread with each request; it must not block that thread. It
// answers through the responder, at once or later from any thread.
using PluginHTTPHandler = std::function<void(PluginHTTPRequest request, PluginHTTPResponder respond)>;

} // namespace qv
