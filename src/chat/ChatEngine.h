#pragma once

#include "app/workspaces/CodingAgent.h"
#include "chat/ClaudeSettings.h"
#include "plugins/PluginGatewayLaunch.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

struct ChatTurnRequest;

// The model id and reasoning level a turn passes to its tool; either may be absent.
struct ChatModelArguments {
    std::optional<QString> model;
    std::optional<QString> reasoning;

    bool operator==(const ChatModelArguments&) const = default;
};

// Runs one chat turn of Claude Code or Codex. These are the exact command lines it starts
// them with: pure functions of the request, shared with tests and tools.
class ChatEngine {
public:
    // "plan" for a plan turn; otherwise "acceptEdits", "bypassPermissions" for full
    // access, and "plan" for read only.
    static QString claudePermissionMode(const ChatTurnRequest& request);

    // Claude Code's arguments: stream-json output, the permission mode, the allowed-tool
    // list, the settings document, the MCP servers, the model and effort, the resume
    // cursor when it passes checkResumeCursor, the additional folders and the system
    // prompt. The prompt is not among them: it goes to standard input. The deny rules
    // come from this process's folders, or from `places`.
    static QStringList claudeArguments(const ChatTurnRequest& request, const QString& permissionMode);
    static QStringList claudeArguments(const ChatTurnRequest& request, const QString& permissionMode,
                                       const ClaudeDenyPlaces& places);

    // Codex's arguments for `exec` with JSON output: the sandbox of the run mode, the "-c"
    // overrides (Apollo's own server always off, the application's servers with a lease),
    // the additional folders, the model and effort, "resume" with the cursor when it passes
    // checkResumeCursor, and after "--" the prompt (behind the system prompt unless
    // resuming). The token is named by its variable only.
    static QStringList codexArguments(const ChatTurnRequest& request);
    static QStringList codexArguments(const ChatTurnRequest& request, const std::optional<QUrl>& apolloEndpoint);

    // The MCP configuration of a turn with a gateway lease: "quorvantel_agent" on the
    // lease's agent endpoint and, with `includePlugins`, "quorvantel_plugins" on the lease
    // endpoint, each over http with an Authorization header that names the environment
    // variable QUORVANTEL_MCP_SESSION_TOKEN. The token itself never appears.
    static QString mcpConfigJSON(const PluginGatewayLaunch& lease, bool includePlugins);

    // The resolved model of the agent's engine profile and the text value of its first
    // reasoning option; both absent for a tool without a profile.
    static ChatModelArguments modelArguments(CodingAgent agent, const ChatTurnRequest& request);
};

} // namespace qv
