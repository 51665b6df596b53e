// The MCP transport on any request: a random method, header lines and body. It never
// crashes, answers every request exactly once, and every answer is well formed: a status it
// uses, an empty body for 202, otherwise a JSON-RPC answer (or a batch of them) as JSON.
//
// Input: a flags byte choosing the method, then header lines ("Name: value", one per line)
// up to the first empty line, then the body. Without an empty line everything is body.
#include "mcp/MCPStatelessHTTPTransport.h"
#include "mcp/MCPToolDescriptor.h"
#include "support/FuzzInput.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace qv;
using qv::fuzz::require;
using qv::fuzz::take;

namespace {

std::shared_ptr<MCPServer> makeServer()
{
    auto server = std::make_shared<MCPServer>(MCPServerInfo{QStringLiteral("Fuzz"), QStringLiteral("1"), QStringLiteral("i")});
    QList<MCPTool> tools;
    for (const char* json : {R"({"name":"echo","description":"d","inputSchema":{"type":"object"}})",
                             R"({"name":"fail","description":"d","inputSchema":{"type":"object"}})"}) {
        auto tool = parseMCPToolDescriptor(QByteArray(json), QStringLiteral("fuzz.json"));
        require(tool.has_value());
        tools.append(*tool);
    }
    server->setToolsListHandler([tools](MCPReply<QList<MCPTool>> reply) { reply(tools); });
    server->setToolsCallHandler([](MCPToolCall call, MCPReply<MCPCallToolResult> reply) {
        if (call.name == QLatin1String("echo"))
            return reply(MCPCallToolResult::text(QString::fromUtf8(QJsonDocument(call.arguments.value_or(QJsonObject{})).toJson())));
        if (call.name == QLatin1String("fail"))
            return reply(MCPCallToolResult::text(QStringLiteral("failed"), true));
        // Anything else is dropped unanswered, which must still be answered.
    });
    return server;
}

void requireAnswer(const QJsonValue& value)
{
    require(value.isObject());
    const QJsonObject answer = value.toObject();
    require(answer.value(QLatin1String("jsonrpc")) == QJsonValue(QLatin1String("2.0")));
    require(answer.contains(QLatin1String("id")));
    require(answer.contains(QLatin1String("result")) != answer.contains(QLatin1String("error")));
    if (answer.contains(QLatin1String("error"))) {
        const QJsonObject error = answer.value(QLatin1String("error")).toObject();
        require(error.value(QLatin1String("code")).isDouble());
        require(!error.value(QLatin1String("message")).toString().isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const MCPStatelessHTTPTransport transport(makeServer());
    const auto flags = take<uint8_t>(data, size);
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    PluginHTTPRequest request;
    static const char* const methods[] = {"POST", "POST", "POST", "POST", "GET", "DELETE", "post", "OPTIONS"};
    request.method = QString::fromLatin1(methods[flags & 7]);
    request.path = QStringLiteral("/mcp");
    const qsizetype blank = input.indexOf("\n\n");
    request.body = blank < 0 ? input : input.sliced(blank + 2);
    if (blank >= 0) {
        for (const QByteArray& line : input.first(blank).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.set(QString::fromUtf8(line.first(colon)).trimmed(), QString::fromUtf8(line.sliced(colon + 1)).trimmed());
        }
    }

    std::optional<PluginHTTPResponse> answer;
    int deliveries = 0;
    transport.handle(request, PluginHTTPResponder([&](std::optional<PluginHTTPResponse> response) {
        ++deliveries;
        answer = std::move(response);
    }));
    // Every handler here answers (or drops its reply) before handle() returns.
    require(deliveries == 1 && answer.has_value());

    const qint64 status = answer->status;
    require(status == 200 || status == 202 || status == 400 || status == 405 || status == 406);
    if (status == 202) {
        require(answer->body.isEmpty());
    } else {
        require(answer->headers.value(QStringLiteral("Content-Type")) == QStringLiteral("application/json"));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(answer->body, &error);
        require(error.error == QJsonParseError::NoError);
        if (document.isArray()) {
            require(status == 200 && !document.array().isEmpty());
            for (const QJsonValue& one : document.array())
                requireAnswer(one);
        } else {
            requireAnswer(document.object());
        }
    }
    require(status != 405 || answer->headers.value(QStringLiteral("Allow")) == QStringLiteral("POST"));
    require(answer->serialized().endsWith(answer->body));
    return 0;
}
