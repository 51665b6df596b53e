#pragma once

#include "app/workspaces/CodingAgent.h"
#include "base/AppFlavor.h"
#include "base/Expected.h"
#include "chat/ChatProviderOption.h"
#include "chat/ChatRunMode.h"
#include "plugins/PluginGatewayLaunch.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qv {

// Everything one chat turn needs from its owner (the chat store, a thread pane's session,
// the agent drafting runner) to the engine, which turns it into the tool's command line,
// environment and standard input. A plain value; the owner fills every field.
//
// The lease's bearer token travels only in `pluginGateway` and reaches the tool only
// through its environment: nothing prints a request.
struct ChatTurnRequest {
    // The turn's text: Claude Code reads it from standard input, Codex as its last argument.
    QString prompt;
    // The child's working directory, and the first folder the turn may use.
    QString currentDirectory;
    // The tool's own session id to continue (the thread's last cursor); none starts fresh.
    std::optional<QString> resumeCursor;
    ChatRunMode mode = ChatRunMode::acceptEdits;
    // A plan-only turn: Claude Code runs in its plan mode; Codex ignores it.
    bool plan = false;
    // Resolved against the agent's engine profile.
    std::optional<QString> model;
    std::optional<QString> systemPrompt;
    QList<ChatProviderOptionSelection> providerOptions;
    // Further folders the turn may use, in order.
    QStringList additionalDirectories;
    // Raw plugin ids offered to the turn; not empty means it needs `pluginGateway`.
    QStringList enabledPluginIDs;
    std::optional<PluginGatewayLaunch> pluginGateway;
    // A standing agent's chat: Claude Code may read the whole disk (past the deny rules)
    // and gets an empty, strict MCP set without a lease; Codex ignores the user's config.
    bool agentTurn = false;
    // Continue the resumed conversation under a new session id.
    bool forkSession = false;
    // Offer the lease's plugin tools beside the agent tools (only with enabled plugins).
    bool includePluginTools = false;
    // The thread whose attachment folder the turn may read, and the standing agent whose
    // home it may use; the rest of the data folder stays closed to it.
    std::optional<QUuid> threadID;
    std::optional<QUuid> agentID;
};

// The system prompt of general chats (chats of no standing agent); built once.
const QString& generalChatSystemPrompt();

// "chat" inside `baseFolder`: the working directory of general chats. Created 0700 with its
// parents when missing; a failure is logged and the path returned all the same.
QString chatWorkingDirectoryPath(const QString& baseFolder);
// The same inside this flavour's data folder; fails only where there is none.
Expected<QString, AppFlavorError> chatWorkingDirectoryPath();

} // namespace qv
