#pragma once

#include "plugins/PinnedHttpClient.h"
#include "plugins/PluginPinnedHTTP.h"

#include <memory>

namespace qv {

// How a direct-API plugin sends its HTTP requests.
class PluginHTTPTransport {
public:
    virtual ~PluginHTTPTransport() = default;
    virtual quint64 send(PinnedHttpRequest request, QObject* context, PinnedHttpClient::Completion done) = 0;
};

// The default transport: every request under one pinned policy, on a client of its own that
// is made on the first request, so that building an upstream opens nothing.
class PinnedPluginTransport final : public PluginHTTPTransport {
public:
    explicit PinnedPluginTransport(PluginPinnedHTTP::Policy policy, PinnedHttpConfiguration configuration = {})
        : m_policy(std::move(policy))
        , m_configuration(std::move(configuration))
    {
    }
    const PluginPinnedHTTP::Policy& policy() const { return m_policy; }
    // Whether a request has been sent, which started the client's network thread.
    bool isOpen() const { return m_client != nullptr; }

    quint64 send(PinnedHttpRequest request, QObject* context, PinnedHttpClient::Completion done) override;

private:
    PluginPinnedHTTP::Policy m_policy;
    PinnedHttpConfiguration m_configuration;
    std::unique_ptr<PinnedHttpClient> m_client;
};

} // namespace qv
