#pragma once

#include "MCPServer.h"
#include "net/PluginHTTPResponder.h"

#include <memory>

namespace qv {

// Carries an MCP server over stateless Streamable HTTP: one POST in, one response out, no
// sessions and no event streams, so a standard MCP client works against a plain
// request-per-connection server.
//
//   - A request is answered 200 with one JSON object (Content-Type: application/json); a
//     body of only notifications or responses 202 with no body.
//   - Other methods: 405 with "Allow: POST". An Accept header that rules out
//     application/json: 406. An MCP-Protocol-Version header naming a version this library
//     does not speak: 400; without one a request is read as 2025-03-26.
//   - A JSON array is a batch under 2025-03-26 and 2024-11-05, answered as an array in the
//     order of its requests; later versions dropped batches, so there it is 400.
//   - A body that is not UTF-8 JSON: 400 with -32700; one that is not a JSON-RPC message:
//     400 with -32600; a request the server refuses is still answered 200 with its error.
//   - No Mcp-Session-Id is issued, and one that is sent is ignored.
// Every error body is a JSON-RPC error object with a null id unless the request's own id
// could be read. Host and Origin are the caller's to check before (403 or 401).
class MCPStatelessHTTPTransport {
public:
    explicit MCPStatelessHTTPTransport(std::shared_ptr<const MCPServer> server) : m_server(std::move(server)) {}

    // Answers `request` through `respond`, at once or when the server's handlers complete.
    void handle(const PluginHTTPRequest& request, PluginHTTPResponder respond) const;

    // Whether an Accept header value admits application/json: the most specific range that
    // matches it decides, and q=0 rules it out.
    static bool acceptsJSON(QStringView accept);

    // An HTTP error whose body is a JSON-RPC error with a null id, as this transport answers
    // its own refusals; for callers that refuse a request before it reaches the transport.
    static PluginHTTPResponse errorResponse(qint64 status, const JSONRPCError& error, PluginHTTPHeaders headers = {});

private:
    std::shared_ptr<const MCPServer> m_server;
};

} // namespace qv
