#pragma once

#include "mcp/MCPHTTPClient.h"
#include "plugins/PinnedHttpClient.h"

#include <QHash>

#include <memory>
#include <optional>

namespace qv {

// Carries the MCP client's HTTP through the pinned client of plugin code. With a policy,
// every request goes under it; without, each request must carry its own marker header
// (which the MCP request modifier writes).
class PinnedMCPHTTPClient : public MCPHTTPClient {
public:
    explicit PinnedMCPHTTPClient(std::shared_ptr<PinnedHttpClient> client,
                                 std::optional<PluginPinnedHTTP::Policy> policy = std::nullopt);

    quint64 open(MCPHTTPRequest request, QObject* context, MCPHTTPStreamHandlers handlers) override;
    void cancel(quint64 exchange) override;

private:
    std::shared_ptr<PinnedHttpClient> m_client;
    std::optional<PluginPinnedHTTP::Policy> m_policy;
    // Whether each open exchange may still report: a cancelled one stays silent even when
    // its pieces were already on their way.
    QHash<quint64, std::shared_ptr<bool>> m_live;
};

} // namespace qv
