#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

namespace qv {

// The lease a chat turn holds on the plugin gateway: which session it opened, where that
// session's plugin MCP server listens (http on 127.0.0.1, path "/mcp") and the bearer token
// that opens it. Only the gateway's lease builds one.
struct PluginGatewayLaunch {
    QUuid sessionID;
    QUrl endpoint;
    QString bearerToken;

    // The session's agent MCP server: `endpoint` with its path replaced by "/agent";
    // scheme, host, port, query and fragment stay. An endpoint that cannot be taken apart
    // and rebuilt comes back unchanged.
    QUrl agentEndpoint() const;

    friend bool operator==(const PluginGatewayLaunch&, const PluginGatewayLaunch&) = default;
};

} // namespace qv
