/*
 * Copies share one state, so the response is delivered once, or nullopt when the last copy goes
 * uncalled.
 */
#include "PluginHTTPResponder.h"

namespace qv {

PluginHTTPResponder::PluginHTTPResponder(std::function<void(std::optional<PluginHTTPResponse>)> deliver)
    : m_state(std::make_shared<State>())
{
    m_state->deliver = std::move(deliver);
}

void PluginHTTPResponder::operator()(PluginHTTPResponse response) const
{
    // The atomic exchange picks one winner among racing calls.
    if (!m_state->used.exchange(true))
        m_state->deliver(std::move(response));
}

PluginHTTPResponder::State::~State()
{
    if (!used.load())
        deliver(std::nullopt);
}

} // namespace qv
