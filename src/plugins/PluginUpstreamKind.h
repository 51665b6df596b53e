#pragma once

#include <QUrl>

namespace qv {

// How the gateway reaches a plugin's tools: a hosted or loopback MCP server at an endpoint,
// the application's own REST client for the service, or a local relay run as a child.
class PluginUpstreamKind {
public:
    enum class Kind { remoteMCP, localREST, stdioMCP };

    static PluginUpstreamKind remoteMCP(QUrl endpoint) { return {Kind::remoteMCP, std::move(endpoint)}; }
    static PluginUpstreamKind localREST() { return {Kind::localREST, QUrl()}; }
    static PluginUpstreamKind stdioMCP() { return {Kind::stdioMCP, QUrl()}; }

    Kind kind() const { return m_kind; }
    // The MCP endpoint of a remoteMCP upstream; empty for the others.
    const QUrl& endpoint() const { return m_endpoint; }

    friend bool operator==(const PluginUpstreamKind&, const PluginUpstreamKind&) = default;

private:
    PluginUpstreamKind(Kind kind, QUrl endpoint)
        : m_kind(kind)
        , m_endpoint(std::move(endpoint))
    {
    }
    Kind m_kind;
    QUrl m_endpoint;
};

} // namespace qv
