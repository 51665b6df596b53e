#pragma once

#include "JSONRPCMessage.h"
#include "MCPReply.h"
#include "MCPTypes.h"

#include <functional>

namespace qv {

// A tools/call request: the tool's name and its arguments, absent when none were sent.
struct MCPToolCall {
    QString name;
    std::optional<QJsonObject> arguments;
};

// The protocol side of an MCP server: it answers initialize, ping, tools/list and tools/call,
// and "method not found" to everything else. It keeps no state between requests, so any
// request may come first and several may run at once; a transport carries them.
//
// Set the handlers before the first request; after that the server is only read, from any
// thread. Each handler is called on the transport's thread and must not block it: it
// answers through its reply, at once or later, from any thread.
class MCPServer {
public:
    using ToolsListHandler = std::function<void(MCPReply<QList<MCPTool>> reply)>;
    using ToolsCallHandler = std::function<void(MCPToolCall call, MCPReply<MCPCallToolResult> reply)>;

    explicit MCPServer(MCPServerInfo info) : m_info(std::move(info)) {}

    const MCPServerInfo& info() const { return m_info; }

    // Without both handlers the server offers no tools, and tools/list and tools/call are
    // unknown methods.
    void setToolsListHandler(ToolsListHandler handler) { m_toolsList = std::move(handler); }
    void setToolsCallHandler(ToolsCallHandler handler) { m_toolsCall = std::move(handler); }
    bool offersTools() const { return m_toolsList && m_toolsCall; }

    // Answers one request: `answer` receives its response object (a result or an error),
    // once, from whichever thread completed it.
    void handleRequest(const JSONRPCRequest& request, std::function<void(QJsonObject)> answer) const;

private:
    MCPServerInfo m_info;
    ToolsListHandler m_toolsList;
    ToolsCallHandler m_toolsCall;
};

} // namespace qv
