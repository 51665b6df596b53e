#pragma once

#include "app/workspaces/CodingAgent.h"
#include "chat/ChatTurnEngine.h"
#include "chat/ClaudeSettings.h"
#include "plugins/PluginGatewayLaunch.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace qv {

struct ChatTurnRequest;

// The model id and reasoning level a turn passes to its tool; either may be absent.
struct ChatModelArguments {
    std::optional<QString> model;
    std::optional<QString> reasoning;

    bool operator==(const ChatModelArguments&) const = default;
};

// Runs one chat turn of Claude Code or Codex at a time as a supervised child that prints
// one JSON object per line. Lines are parsed on the child's own queue; each group of lines
// the child process hands over becomes one batch (one more per MiB of lines), delivered
// on the main thread, and the parser's closing events follow the exit. A group that
// yields no events costs the main thread nothing. Main thread only.
//
// Every run is tagged: stop() ends the run at once and nothing it still prints or its
// exit reaches the owner, so the engine can start the next turn right away. Releasing the
// engine delivers nothing more and stops its child gracefully (SIGTERM, then SIGKILL after
// 1.5 s).
//
// The static functions below are the exact command lines: pure functions of the request,
// shared with tests and tools.
class ChatEngine final : public BatchedChatTurnEngine, public ThreadPaneEngine {
public:
    // The longest line a tool may print; a longer one ends the turn.
    static constexpr qsizetype kMaximumLineBytes = 16 * 1024 * 1024;

    explicit ChatEngine(CodingAgent agent);
    ~ChatEngine() override;
    ChatEngine(const ChatEngine&) = delete;
    ChatEngine& operator=(const ChatEngine&) = delete;

    CodingAgent agent() const override { return m_agent; }
    bool isRunning() const override;
    // Checks, in order: a turn running, an agent without chat turns, plugins without a
    // lease; opens the turn's folders; then checks the agent's launch context and the
    // command line's size, starts the child and returns. Nothing starts when a check
    // fails. A resume cursor that checkResumeCursor refuses starts a new conversation,
    // announced by a note item as the turn's first event.
    Expected<Ok, ChatEngineError> startBatched(const ChatTurnRequest& request, ChatEngineBatchHandler onBatch) override;
    Expected<Ok, ChatEngineError> start(const ChatTurnRequest& request, ChatEngineEventHandler onEvent) override;
    void stop() override;
    void terminate(bool immediately) override;
    bool stopIfRunning() override;

    // "KEY=value" strings as an environment: split at the first "=", the value may be
    // empty or hold more "="; a string without "=" is skipped; a later key wins.
    static QMap<QString, QString> parseEnvironmentAssignments(const QStringList& assignments);

    // "plan" for a plan turn; otherwise "acceptEdits", "bypassPermissions" for full
    // access, and "plan" for read only.
    static QString claudePermissionMode(const ChatTurnRequest& request);

    // Claude Code's arguments: stream-json output, the permission mode, the allowed-tool
    // list, the settings document, the MCP servers, the model and effort, the resume
    // cursor when it passes checkResumeCursor, the additional folders and the system
    // prompt. The prompt is not among them: it goes to standard input. The deny rules
    // come from this process's folders, or from `places`. With a lease the MCP servers
    // are the file `mcpConfigFile`, which holds mcpConfigJSON.
    static QStringList claudeArguments(const ChatTurnRequest& request, const QString& permissionMode,
                                       const QString& mcpConfigFile = {});
    static QStringList claudeArguments(const ChatTurnRequest& request, const QString& permissionMode,
                                       const ClaudeDenyPlaces& places, const QString& mcpConfigFile = {});

    // Codex's arguments for `exec` with JSON output: the sandbox of the run mode, the "-c"
    // overrides (Apollo's own server always off, the application's servers with a lease),
    // the additional folders, the model and effort, "resume" with the cursor when it passes
    // checkResumeCursor, and after "--" the prompt (behind the system prompt unless
    // resuming). The token is named by its variable only.
    static QStringList codexArguments(const ChatTurnRequest& request);
    static QStringList codexArguments(const ChatTurnRequest& request, const std::optional<QUrl>& apolloEndpoint);
    // A command line that Linux would refuse for its last argument, the prompt, or for its
    // length in all: the prompt becomes "-" and is returned as what to write to standard
    // input. None, and `arguments` as they were, when they fit.
    static std::optional<QByteArray> moveCodexPromptToInput(const QString& executable, QStringList& arguments,
                                                           const QMap<QString, QString>& environment);

    // The MCP configuration of a turn with a gateway lease: "quorvantel_agent" on the
    // lease's agent endpoint and, with `includePlugins`, "quorvantel_plugins" on the lease
    // endpoint, each over http with the lease's bearer in its Authorization header. It
    // holds the token, so it only ever goes to a private file, never to the command line:
    // with its subprocess scrub on, Claude Code expands no variable that looks like a
    // credential toward a remote server, and a token kept in its environment would reach
    // every command the model runs.
    static QString mcpConfigJSON(const PluginGatewayLaunch& lease, bool includePlugins);
    // Whether the turn serves plugin tools: asked for, with at least one plugin enabled.
    static bool offersPluginTools(const ChatTurnRequest& request);

    // The resolved model of the agent's engine profile and the text value of its first
    // reasoning option; both absent for a tool without a profile.
    static ChatModelArguments modelArguments(CodingAgent agent, const ChatTurnRequest& request);

private:
    struct State;
    const CodingAgent m_agent;
    std::shared_ptr<State> m_state;
};

} // namespace qv
