// Codex's command line for one chat turn.
#include "chat/ChatEngine.h"

#include "chat/ChatTurnRequest.h"
#include "chat/GatewayReachNote.h"
#include "chat/ResumeCursor.h"
#include "plugins/PluginEndpointSettings.h"

namespace qv {

namespace {

// The gateway makes its own risk and approval decisions, so Codex lets every call of our
// servers through: under approval_policy="never" it would refuse each tool that carries no
// annotations of its own.
QString serverOverride(const QString& name, const QUrl& url)
{
    return QStringLiteral("mcp_servers.") + name + QStringLiteral("={enabled=true,url=\"") + url.toString(QUrl::FullyEncoded)
        + QStringLiteral("\",bearer_token_env_var=\"QUORVANTEL_MCP_SESSION_TOKEN\",default_tools_approval_mode=\"approve\"}");
}

} // namespace

QStringList ChatEngine::codexArguments(const ChatTurnRequest& request)
{
    return codexArguments(request, PluginEndpointSettings::shared().endpoint(PluginID::apollo));
}

QStringList ChatEngine::codexArguments(const ChatTurnRequest& request, const std::optional<QUrl>& apolloEndpoint)
{
    const QString c = QStringLiteral("-c");
    QStringList args{QStringLiteral("--search"), QStringLiteral("exec")};
    if (request.pluginGateway || request.agentTurn)
        args << QStringLiteral("--ignore-user-config");
    args << QStringLiteral("--json") << QStringLiteral("--skip-git-repo-check") << QStringLiteral("--color")
         << QStringLiteral("never") << QStringLiteral("--cd") << request.currentDirectory << QStringLiteral("-s")
         << (request.mode == ChatRunMode::readOnly ? QStringLiteral("read-only") : QStringLiteral("workspace-write"))
         << c << QStringLiteral("approval_policy=\"never\"") << c << QStringLiteral("model_reasoning_summary=\"detailed\"");
    // A user's own "apollo" server would bypass the gateway's policies: it is always off.
    const QString apollo = apolloEndpoint ? apolloEndpoint->toString(QUrl::FullyEncoded) : QString();
    args << c << QStringLiteral("mcp_servers.apollo={enabled=false,url=\"") + apollo + QStringLiteral("\"}");
    if (request.pluginGateway) {
        args << c << serverOverride(kAgentToolsServer, request.pluginGateway->agentEndpoint());
        args << c << QStringLiteral("shell_environment_policy.ignore_default_excludes=false");
        if (offersPluginTools(request))
            args << c << serverOverride(kPluginToolsServer, request.pluginGateway->endpoint);
    }
    // The disk root is never granted, as on Claude Code's command line.
    for (const QString& folder : request.additionalDirectories) {
        if (!ClaudeSettings::uniqueRoots({folder}).isEmpty())
            args << QStringLiteral("--add-dir") << folder;
    }
    const ChatModelArguments model = modelArguments(CodingAgent::codex, request);
    if (model.reasoning)
        args << c << QStringLiteral("model_reasoning_effort=\"") + *model.reasoning + QLatin1Char('"');
    if (model.model)
        args << QStringLiteral("-m") << *model.model;
    const CheckedResumeCursor cursor = checkResumeCursor(request.resumeCursor);
    if (cursor.accepted)
        args << QStringLiteral("resume") << *cursor.accepted;
    args << QStringLiteral("--");
    if (!cursor.accepted && request.systemPrompt && !request.systemPrompt->isEmpty())
        args << *request.systemPrompt + QStringLiteral("\n\n---\n\n") + request.prompt;
    else
        args << request.prompt;
    return args;
}

} // namespace qv
