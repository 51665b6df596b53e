#pragma once

// What the relayed MCP upstream tests share: a scripted MCP server on a real loopback port,
// an HTTP client that keeps every request it passes on, and waiting for an upstream's reply.

#include "mcp/MCPHTTPClient.h"
#include "net/PluginLoopbackHTTPServer.h"
#include "plugins/PluginGatewayCredential.h"
#include "plugins/PluginToolDiscovery.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace qv::test {

// An MCP server on 127.0.0.1 that answers each JSON-RPC request with the result `answer`
// gives for it (initialize is answered by itself with `serverName`), and keeps the methods
// it was sent. The handler runs on the server's thread.
class ScriptedMCPHost {
public:
    std::function<QJsonObject(const QJsonObject& message)> answer;
    QString serverName = QStringLiteral("Scripted");
    QString serverVersion = QStringLiteral("1.0");

    ScriptedMCPHost()
        : m_http([this](PluginHTTPRequest request, PluginHTTPResponder respond) { handle(request, respond); }, {},
                 "ai.quorvantel.one.scripted-mcp")
    {
        EXPECT_TRUE(m_http.start().has_value());
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/mcp").arg(m_http.port()); }
    QStringList methods() const
    {
        std::lock_guard guard(m_lock);
        return m_methods;
    }
    int count(const QString& method) const { return int(methods().count(method)); }

private:
    void handle(const PluginHTTPRequest& request, const PluginHTTPResponder& respond)
    {
        const QJsonObject message = QJsonDocument::fromJson(request.body).object();
        const QString method = message.value(QStringLiteral("method")).toString();
        QJsonObject result;
        {
            std::lock_guard guard(m_lock);
            m_methods.append(method);
            if (method == QLatin1String("initialize")) {
                result = QJsonObject{{"protocolVersion", "2025-11-25"},
                                     {"capabilities", QJsonObject{{"tools", QJsonObject{}}}},
                                     {"serverInfo", QJsonObject{{"name", serverName}, {"version", serverVersion}}}};
            }
        }
        if (!message.contains(QStringLiteral("id")))
            return respond(PluginHTTPResponse::accepted);
        if (method != QLatin1String("initialize"))
            result = answer ? answer(message) : QJsonObject{};
        const QJsonObject reply{{"jsonrpc", "2.0"}, {"id", message.value(QStringLiteral("id"))}, {"result", result}};
        respond(PluginHTTPResponse{200, {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                                   QJsonDocument(reply).toJson(QJsonDocument::Compact)});
    }

    mutable std::mutex m_lock;
    QStringList m_methods;
    PluginLoopbackHTTPServer m_http;
};

// Passes every request on to `inner` and keeps a copy of it as it was handed over.
class RecordingMCPHTTP final : public MCPHTTPClient {
public:
    explicit RecordingMCPHTTP(std::shared_ptr<MCPHTTPClient> inner) : m_inner(std::move(inner)) {}
    quint64 open(MCPHTTPRequest request, QObject* context, MCPHTTPStreamHandlers handlers) override
    {
        sent.append(request);
        return m_inner->open(std::move(request), context, std::move(handlers));
    }
    void cancel(quint64 exchange) override { m_inner->cancel(exchange); }

    QList<MCPHTTPRequest> sent;

private:
    std::shared_ptr<MCPHTTPClient> m_inner;
};

// How many processes this test process started and has not reaped, from /proc.
inline int unreapedChildren()
{
    int count = 0;
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ")".
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self)
            ++count;
    }
    return count;
}

// A credential of each kind; a bearer one carries `secret`.
inline PluginGatewayCredential credentialOfKind(PluginGatewayCredential::Kind kind, const QString& secret = QStringLiteral("sk_live_key"))
{
    using Kind = PluginGatewayCredential::Kind;
    switch (kind) {
    case Kind::bearer:
        return PluginGatewayCredential::bearer(secret);
    case Kind::oauthMCP:
        return PluginGatewayCredential::oauthMCP();
    case Kind::oauthGoogle:
        return PluginGatewayCredential::oauthGoogle();
    case Kind::oauthMeta:
        return PluginGatewayCredential::oauthMeta();
    case Kind::oauthIntuit:
        return PluginGatewayCredential::oauthIntuit();
    case Kind::loopback:
        break;
    }
    return PluginGatewayCredential::loopback();
}

template <class T, class E>
struct Reply {
    std::optional<Expected<T, E>> value;
    std::function<void(Expected<T, E>)> callback()
    {
        return [this](Expected<T, E> result) { value.emplace(std::move(result)); };
    }
    const Expected<T, E>& wait(int timeoutMs = 20'000)
    {
        EXPECT_TRUE(waitFor([this] { return value.has_value(); }, timeoutMs)) << "no reply";
        return *value;
    }
};
using ToolsReply = Reply<QList<QJsonObject>, PluginGatewayError>;
using CallReply = Reply<MCPCallToolResult, PluginCallFailure>;

inline QStringList toolNames(const QList<QJsonObject>& tools)
{
    QStringList names;
    for (const QJsonObject& tool : tools)
        names.append(tool.value(QStringLiteral("name")).toString());
    return names;
}

// `count` tools named "t0", "t1", ... with a short description.
inline QJsonArray numberedTools(int count, int from = 0)
{
    QJsonArray tools;
    for (int i = from; i < from + count; ++i)
        tools.append(QJsonObject{{"name", QStringLiteral("t%1").arg(i)}, {"inputSchema", QJsonObject{{"type", "object"}}}});
    return tools;
}

} // namespace qv::test
