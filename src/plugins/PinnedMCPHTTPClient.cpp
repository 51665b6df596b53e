#include "plugins/PinnedMCPHTTPClient.h"

namespace qv {

PinnedMCPHTTPClient::PinnedMCPHTTPClient(std::shared_ptr<PinnedHttpClient> client,
                                         std::optional<PluginPinnedHTTP::Policy> policy)
    : m_client(std::move(client)), m_policy(std::move(policy))
{
}

quint64 PinnedMCPHTTPClient::open(MCPHTTPRequest request, QObject* context, MCPHTTPStreamHandlers handlers)
{
    auto live = std::make_shared<bool>(true);
    auto headSent = std::make_shared<bool>(false);
    auto shared = std::make_shared<MCPHTTPStreamHandlers>(std::move(handlers));
    const auto passHead = [shared, headSent](const PinnedHttpResponse& response) {
        if (std::exchange(*headSent, true) || !shared->head)
            return;
        shared->head(MCPHTTPHead{response.status, response.headers});
    };
    PinnedHttpRequest pinned;
    pinned.method = request.method;
    pinned.url = request.url;
    pinned.headers = request.headers;
    pinned.body = request.body;
    pinned.onBodyPiece = [live, shared, passHead](const PinnedHttpResponse& piece) {
        if (!*live)
            return;
        passHead(piece);
        if (*live && !piece.body.isEmpty() && shared->data)
            shared->data(piece.body);
    };
    auto done = [live, shared, passHead](PinnedHttpResult result) {
        if (!*live)
            return;
        if (result)
            passHead(*result);
        if (!std::exchange(*live, false))
            return; // cancelled by the head's reader
        if (shared->end)
            shared->end(result ? std::nullopt : std::optional<QString>(result.error().message));
    };
    const quint64 id = m_policy ? m_client->send(*m_policy, std::move(pinned), context, std::move(done))
                                : m_client->sendMarked(std::move(pinned), context, std::move(done));
    // Finished exchanges are forgotten lazily: a flag that went false is no longer needed.
    m_live.removeIf([](const auto& entry) { return !*entry.value(); });
    m_live.insert(id, live);
    return id;
}

void PinnedMCPHTTPClient::cancel(quint64 exchange)
{
    if (const auto live = m_live.take(exchange)) {
        *live = false;
        m_client->cancel(exchange);
    }
}

} // namespace qv
