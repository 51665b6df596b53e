// Claude Code's command line for one chat turn.
#include "chat/ChatEngine.h"

#include "chat/ChatEngineProfile.h"
#include "chat/ChatTurnRequest.h"
#include "chat/GatewayReachNote.h"
#include "chat/ResumeCursor.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qv {

namespace {


QJsonObject httpServer(const QUrl& url, const QString& token)
{
    // The URL stays percent-encoded, so a space in it is written as %20. The object holds the
    // token in plain text.
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("http")},
        {QStringLiteral("url"), url.toString(QUrl::FullyEncoded)},
        {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}}},
    };
}

} // namespace

bool ChatEngine::offersPluginTools(const ChatTurnRequest& request)
{
    // startBatched asks this for the server list and the configuration file, and claudeArguments
    // for the allow rule; one answer keeps the three in step.
    return request.includePluginTools && !request.enabledPluginIDs.isEmpty();
}

QString ChatEngine::claudePermissionMode(const ChatTurnRequest& request)
{
    // A plan turn wins over the run mode: plan with fullAccess still gives "plan", never
    // "bypassPermissions".
    if (request.plan)
        return QStringLiteral("plan");
    switch (request.mode) {
    case ChatRunMode::acceptEdits: return QStringLiteral("acceptEdits");
    case ChatRunMode::fullAccess: return QStringLiteral("bypassPermissions");
    // Read only leaves the switch for the return below, and so would a value with no case of its
    // own, which then gets no write access by accident.
    case ChatRunMode::readOnly: break;
    }
    return QStringLiteral("plan");
}

ChatModelArguments ChatEngine::modelArguments(CodingAgent agent, const ChatTurnRequest& request)
{
    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(agent);
    if (!profile)
        return {};
    const std::optional<ChatModelOption> model = profile->resolvedModel(request.model);
    if (!model)
        return {};
    ChatModelArguments out;
    out.model = model->id;
    for (const ChatProviderOptionDescriptor& option : model->optionDescriptors) {
        if (option.role != ChatProviderOptionRole::reasoning)
            continue;
        const ChatProviderOptionValue value = option.selectedValue(request.providerOptions);
        if (value.isString())
            out.reasoning = value.stringValue();
        // Ends the search at the first reasoning option even when its value is not a string; the
        // level then stays absent and no later option fills it in.
        break;
    }
    return out;
}

QString ChatEngine::mcpConfigJSON(const PluginGatewayLaunch& lease, bool includePlugins)
{
    // The agent server is present with every lease, the plugin server only on request, and both
    // carry the same bearer.
    QJsonObject servers{{kAgentToolsServer, httpServer(lease.agentEndpoint(), lease.bearerToken)}};
    if (includePlugins)
        servers.insert(kPluginToolsServer, httpServer(lease.endpoint, lease.bearerToken));
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("mcpServers"), servers}}).toJson(QJsonDocument::Compact);
    return json.isEmpty() ? QStringLiteral("{\"mcpServers\":{}}") : QString::fromUtf8(json);
}

QStringList ChatEngine::claudeArguments(const ChatTurnRequest& request, const QString& permissionMode,
                                        const QString& mcpConfigFile)
{
    return claudeArguments(request, permissionMode, ClaudeDenyPlaces::current(request.agentID, request.threadID),
                           mcpConfigFile);
}

QStringList ChatEngine::claudeArguments(const ChatTurnRequest& request, const QString& permissionMode,
                                        const ClaudeDenyPlaces& places, const QString& mcpConfigFile)
{
    // Taken from the permission mode, not from the request, so a read-only turn counts as planning
    // too. Pass what claudePermissionMode returned, since startBatched tells the parser to expect
    // that same mode.
    const bool planning = permissionMode == QLatin1String("plan");
    const QStringList folders = QStringList{request.currentDirectory} + request.additionalDirectories;

    QStringList allowed;
    if (!planning)
        allowed << QStringLiteral("WebSearch") << QStringLiteral("WebFetch");
    // Read rules are granted in every mode; the web tools and the write rules for the turn's
    // folders are left out when planning.
    allowed += ClaudeSettings::readRules(request.currentDirectory, request.additionalDirectories, request.agentTurn);
    if (!planning)
        allowed += ClaudeSettings::pathRules(ClaudeSettings::writeTools(), folders);
    if (request.pluginGateway) {
        // The middle of each pattern is the server's name in mcpConfigJSON, so a renamed server
        // must be renamed here too. These rules also apply when planning.
        for (const QString& tool : {QStringLiteral("mcp__quorvantel_agent__*"), QStringLiteral("mcp__quorvantel_plugins__*")}) {
            if (tool.startsWith(QLatin1String("mcp__quorvantel_plugins")) && !offersPluginTools(request))
                continue;
            if (!allowed.contains(tool))
                allowed.append(tool);
        }
    }

    // Each value must directly follow its option: argumentPart looks at the argument before an
    // oversized one to name it in the error. The allowed tools are joined into one argument, so
    // many folders lengthen that single argument towards the limit.
    QStringList args{QStringLiteral("-p"),
                     QStringLiteral("--output-format"), QStringLiteral("stream-json"),
                     QStringLiteral("--verbose"),
                     QStringLiteral("--include-partial-messages"),
                     QStringLiteral("--permission-mode"), permissionMode,
                     QStringLiteral("--allowedTools"), allowed.join(QLatin1Char(',')),
                     QStringLiteral("--settings"),
                     ClaudeSettings::build(permissionMode, request.currentDirectory, request.additionalDirectories,
                                           request.agentTurn, places)};
    if (request.pluginGateway) {
        // Strict means that only the servers in this file are used, not those from the user's own
        // configuration. With a lease the path must be given; startBatched writes the file before
        // it calls this.
        args << QStringLiteral("--mcp-config") << mcpConfigFile << QStringLiteral("--strict-mcp-config");
    } else if (request.agentTurn) {
        // An agent turn without a lease gets an empty strict set, hence no MCP servers at all.
        // Other turns without a lease get neither option and keep the servers the user has
        // configured.
        args << QStringLiteral("--mcp-config") << QStringLiteral("{\"mcpServers\":{}}") << QStringLiteral("--strict-mcp-config");
    }
    args << QStringLiteral("--disallowedTools") << QStringLiteral("mcp__apollo__*");
    if (permissionMode == QLatin1String("bypassPermissions"))
        args << QStringLiteral("--dangerously-skip-permissions");
    const ChatModelArguments model = modelArguments(CodingAgent::claude, request);
    // An absent level or model adds no option, which leaves the choice to Claude Code.
    if (model.reasoning)
        args << QStringLiteral("--effort") << *model.reasoning;
    if (model.model)
        args << QStringLiteral("--model") << *model.model;
    const CheckedResumeCursor cursor = checkResumeCursor(request.resumeCursor);
    if (cursor.accepted)
        args << QStringLiteral("--resume") << *cursor.accepted;
    // A refused cursor leaves no session to fork, so the fork goes with it and the turn starts a
    // new conversation.
    if (request.forkSession && !cursor.refused)
        args << QStringLiteral("--fork-session");
    // The disk root is never granted, here no more than in the rules.
    for (const QString& folder : request.additionalDirectories) {
        // uniqueRoots serves only as a test here, on one folder at a time, and the folder is
        // passed on as it was given. The current directory needs no entry because the child is
        // started in it.
        if (!ClaudeSettings::uniqueRoots({folder}).isEmpty())
            args << QStringLiteral("--add-dir") << folder;
    }
    // Sent on resumed turns as well, unlike Codex's, which is left out when resuming.
    if (request.systemPrompt && !request.systemPrompt->isEmpty())
        args << QStringLiteral("--append-system-prompt") << *request.systemPrompt;
    return args;
}

} // namespace qv
