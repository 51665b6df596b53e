#include "MCPServer.h"

#include <QJsonArray>

namespace qv {

namespace {

QString str(const char* text) { return QString::fromLatin1(text); }

JSONRPCError invalidParams(const char* why)
{
    return {JSONRPCError::invalidParams, str("Invalid params: ") + str(why), {}};
}

} // namespace

void MCPServer::handleRequest(const JSONRPCRequest& request, std::function<void(QJsonObject)> answer) const
{
    const JSONRPCID id = request.id;
    const auto fail = [&](const JSONRPCError& error) { answer(jsonRPCError(id, error)); };
    const QJsonObject params = request.params.value_or(QJsonObject{});

    if (request.method == QLatin1String("initialize")) {
        const QJsonValue asked = params.value(str("protocolVersion"));
        if (!asked.isString())
            return fail(invalidParams("\"protocolVersion\" must be a string"));
        MCPInitializeResult result;
        result.protocolVersion = isSupportedMCPProtocolVersion(asked.toString()) ? asked.toString()
                                                                                 : str(kMCPProtocolVersions[0]);
        result.server = m_info;
        result.offersTools = offersTools();
        return answer(jsonRPCResult(id, result.toJson()));
    }
    if (request.method == QLatin1String("ping"))
        return answer(jsonRPCResult(id, {}));

    if (offersTools() && request.method == QLatin1String("tools/list")) {
        m_toolsList(MCPReply<QList<MCPTool>>([id, answer](MCPReply<QList<MCPTool>>::Outcome outcome) {
            if (!outcome)
                return answer(jsonRPCError(id, outcome.error()));
            QJsonArray tools;
            for (const MCPTool& tool : *outcome)
                tools.append(tool.toJson());
            answer(jsonRPCResult(id, {{str("tools"), tools}}));
        }));
        return;
    }
    if (offersTools() && request.method == QLatin1String("tools/call")) {
        const QJsonValue name = params.value(str("name"));
        if (!name.isString())
            return fail(invalidParams("\"name\" must be a string"));
        MCPToolCall call{name.toString(), std::nullopt};
        if (const QJsonValue arguments = params.value(str("arguments")); !arguments.isUndefined()) {
            if (!arguments.isObject())
                return fail(invalidParams("\"arguments\" must be an object"));
            call.arguments = arguments.toObject();
        }
        m_toolsCall(std::move(call), MCPReply<MCPCallToolResult>([id, answer](MCPReply<MCPCallToolResult>::Outcome outcome) {
            answer(outcome ? jsonRPCResult(id, outcome->toJson()) : jsonRPCError(id, outcome.error()));
        }));
        return;
    }
    fail({JSONRPCError::methodNotFound, str("Method not found: ") + request.method, {}});
}

} // namespace qv
