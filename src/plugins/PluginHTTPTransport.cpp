#include "PluginHTTPTransport.h"

namespace qv {

quint64 PinnedPluginTransport::send(PinnedHttpRequest request, QObject* context, PinnedHttpClient::Completion done)
{
    if (!m_client)
        m_client = std::make_unique<PinnedHttpClient>(m_configuration);
    return m_client->send(m_policy, std::move(request), context, std::move(done));
}

} // namespace qv
