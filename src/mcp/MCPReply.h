#pragma once

#include "JSONRPCMessage.h"

#include <atomic>
#include <functional>
#include <memory>

namespace qv {

// The completion a tool handler receives. Call it once, from any thread, with the value or
// the JSON-RPC error to answer; later calls are ignored. When every copy is gone without a
// call, the request is answered with an internal error, so a handler that loses a request
// still lets its client go on.
template <class T>
class MCPReply {
public:
    using Outcome = Expected<T, JSONRPCError>;

    explicit MCPReply(std::function<void(Outcome)> deliver) : m_state(std::make_shared<State>(std::move(deliver))) {}

    void operator()(Outcome outcome) const
    {
        if (!m_state->used.exchange(true))
            m_state->deliver(std::move(outcome));
    }

private:
    struct State {
        explicit State(std::function<void(Outcome)> d) : deliver(std::move(d)) {}
        ~State()
        {
            if (!used.exchange(true))
                deliver(unexpected(JSONRPCError{JSONRPCError::internalError,
                                                QStringLiteral("Internal error: the request was dropped without an answer"), {}}));
        }
        std::function<void(Outcome)> deliver;
        std::atomic<bool> used{false};
    };
    std::shared_ptr<State> m_state;
};

} // namespace qv
