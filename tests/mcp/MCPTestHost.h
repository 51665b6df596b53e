#pragma once

// A real loopback server hosting an MCP server with the two tools of tools/: "echo", which
// answers with its "text", and "fail", which always answers a tool error. Requests whose
// Host or Origin is not ours are refused 403 before they reach the transport.

#include "mcp/MCPStatelessHTTPTransport.h"
#include "mcp/MCPToolDescriptor.h"
#include "net/LoopbackRequestCheck.h"
#include "net/PluginLoopbackHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace qv::test {

inline const QString kTestToolsFolder = QStringLiteral(":/qv/mcp-test/tools");

inline std::shared_ptr<MCPServer> makeEchoFailServer()
{
    auto server = std::make_shared<MCPServer>(MCPServerInfo{
        QStringLiteral("Quorvantel Test"), QStringLiteral("1.2.3"), QStringLiteral("Two tools for tests.")});
    auto tools = loadMCPToolDescriptorFolder(kTestToolsFolder);
    EXPECT_TRUE(tools.has_value()) << (tools ? "" : tools.error().text().toStdString());
    const QList<MCPTool> list = tools.value_or(QList<MCPTool>{});
    server->setToolsListHandler([list](MCPReply<QList<MCPTool>> reply) { reply(list); });
    server->setToolsCallHandler([](MCPToolCall call, MCPReply<MCPCallToolResult> reply) {
        if (call.name == QLatin1String("echo")) {
            const QJsonValue text = call.arguments.value_or(QJsonObject{}).value(QStringLiteral("text"));
            if (!text.isString())
                return reply(MCPCallToolResult::text(QStringLiteral("echo needs a \"text\" string."), true));
            return reply(MCPCallToolResult::text(text.toString()));
        }
        if (call.name == QLatin1String("fail"))
            return reply(MCPCallToolResult::text(QStringLiteral("This tool always fails."), true));
        reply(unexpected(JSONRPCError{JSONRPCError::invalidParams, QStringLiteral("Unknown tool: ") + call.name, {}}));
    });
    return server;
}

class MCPTestHost {
public:
    explicit MCPTestHost(std::shared_ptr<const MCPServer> server = makeEchoFailServer())
        : m_transport(std::move(server)),
          m_http([this](PluginHTTPRequest request, PluginHTTPResponder respond) {
              if (!loopbackHostAndOriginAllowed(request, m_port.load())) {
                  return respond(MCPStatelessHTTPTransport::errorResponse(
                      403, {JSONRPCError::invalidRequest, QStringLiteral("Forbidden: this server answers only its own loopback address"), {}}));
              }
              m_transport.handle(request, std::move(respond));
          },
                 {}, "ai.quorvantel.one.mcp-test")
    {
        const auto started = m_http.start();
        EXPECT_TRUE(started.has_value());
        m_port = m_http.port();
    }

    quint16 port() const { return m_port.load(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/mcp").arg(port()); }

private:
    MCPStatelessHTTPTransport m_transport;
    std::atomic<quint16> m_port{0};
    PluginLoopbackHTTPServer m_http;
};

} // namespace qv::test
