/*
 * Lets a key check run without a network: the callable from `transport()` parses the posted body,
 * records it in `sent` and replies with what `handler` returns, before the call itself returns.
 * `jsonAnswer` and `rpcResult` build the answers a handler gives back.
 */
#pragma once

// A scripted MCP server for key checks: answers each POST at once from `handler` and keeps
// what was sent.

#include "plugins/MCPStreamableHTTPClient.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace qv::test {

struct SentKeyCheck {
    PinnedHttpRequest request;
    QJsonObject message;
};

struct FakeKeyCheckServer {
    using Answer = Expected<PinnedHttpResponse, MCPKeyCheckTransportError>;
    std::function<Answer(const QJsonObject& message)> handler;
    QList<SentKeyCheck> sent;

    MCPKeyCheckTransport transport()
    {
        // The callable holds `this`, so the server must stay in place for as long as the callable
        // is used, and `handler` must be set before the first request.
        return [this](PinnedHttpRequest request, MCPKeyCheckTransportReply reply) {
            const QJsonObject message = QJsonDocument::fromJson(request.body).object();
            // Recorded before replying, so a reply that sends the next request at once still
            // leaves `sent` in sending order.
            sent.append({request, message});
            reply(handler(message));
        };
    }
};

inline PinnedHttpResponse jsonAnswer(const QJsonObject& object, PinnedHttpHeaders extra = {})
{
    PinnedHttpResponse response{200, {{"Content-Type", "application/json"}}, QJsonDocument(object).toJson(QJsonDocument::Compact)};
    response.headers += extra;
    return response;
}

inline QJsonObject rpcResult(const QJsonObject& message, const QJsonObject& value)
{
    // The id is copied from the request because JSON-RPC pairs a response with its request by id.
    return {{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", value}};
}

} // namespace qv::test
