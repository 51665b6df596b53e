#pragma once

#include "base/Expected.h"
#include "base/QueuedLink.h"
#include "chat/ChatRunMode.h"
#include "chat/ToolApproval.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPStatelessHTTPTransport.h"
#include "net/PluginHTTPResponder.h"
#include "plugins/PluginGatewayDescriptor.h"
#include "plugins/PluginGatewayLeasing.h"
#include "plugins/PluginToolDiscovery.h"
#include "plugins/gateway/AgentToolDispatch.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace qv {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// The text as one field of an audit line: visible ASCII as is, a backslash doubled, and
// anything else (spaces, controls, non-ASCII) as a backslash, "u" and four hex digits.
QString auditLogToken(const QString& text);

// Everything a lease fixes for the life of one session.
struct PluginGatewaySessionSetup {
    QUuid id;
    QUuid profileID;
    QUuid threadID;
    QString workspacePath;
    QDateTime expiresAt;
    ChatRunMode mode = ChatRunMode::acceptEdits;
    ToolApprovalAsk approval;
    // Exposed tool name → route.
    QMap<QString, GatewayToolRoute> routes;
    QMap<PluginID, std::shared_ptr<PluginToolProviding>> plugins;
    // The agent server's side; its profile and thread are taken from the fields above.
    AgentToolContext agent;
    QString appVersion = QStringLiteral("0.1.0");
    // Latencies and the agent-call rate are measured on it; the steady clock when empty.
    SteadyNow steadyNow;
};

inline constexpr int kMaxConcurrentPluginCalls = 4;
inline constexpr int kMaxPluginCallsPerSession = 200;
inline constexpr int kMaxAgentCallsPerWindow = 20;
inline constexpr std::chrono::seconds kAgentCallWindow{10};

inline const QString kPluginToolPrefix = QStringLiteral("mcp__quorvantel_plugins__");
inline const QString kPluginSessionEndedText = QStringLiteral("This Quorvantel plugin session ended.");
inline const QString kPluginRequestFailedText
    = QStringLiteral("The plugin request failed. Reconnect the plugin and try again.");
inline const QString kAgentCallsTooFastText
    = QStringLiteral("This agent is calling its own tools too quickly. Wait a moment and try again.");

// One agent turn's private side of the plugin gateway: a plugin server ("/mcp") that lists
// the plugin tools granted to the agent and runs each call through the call policy
// (concurrency and session limits, the grant, read-only turns, the tool's risk and the
// builder's approval), and an agent server ("/agent") with the agent's own memory, skill,
// schedule and messaging tools. Decisions on plugin calls go to the "plugin-audit" log,
// never with arguments or results.
//
// An actor: it lives on the gateway's thread and is only called there. Nothing it does
// blocks that thread: an approval or an upstream call is awaited as a continuation, and the
// agent tools run on the main thread through a queued call. Its handlers hold it weakly, so
// a request that outlives it is answered that the session ended.
class PluginGatewaySession : public QObject {
    Q_OBJECT
public:
    explicit PluginGatewaySession(PluginGatewaySessionSetup setup, QObject* parent = nullptr);
    ~PluginGatewaySession() override;

    const QUuid& id() const { return m_setup.id; }
    const QDateTime& expiresAt() const { return m_setup.expiresAt; }
    // Whether the session calls that plugin's upstream (false once it closed).
    bool holdsPlugin(PluginID plugin) const { return m_setup.plugins.contains(plugin); }

    // Builds both servers; call once, before the first request.
    void start();
    // One authorised request from the gateway: "/agent" goes to the agent server, every
    // other path to the plugin server.
    void handle(const PluginHTTPRequest& request, PluginHTTPResponder respond);
    // Stops serving, then shuts every provider down one after another, then calls `done`.
    void close(std::function<void()> done = {});

    // The plugin server's tools/list: every route's tool (only safe reads in a read-only
    // turn), by name.
    QList<MCPTool> pluginTools() const;
    using CallCompletion = std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)>;
    // The call policy, then the plugin's upstream.
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments, CallCompletion done);

    int activeCalls() const { return m_activeCalls; }
    int callCount() const { return m_callCount; }

    // "send_email" → "Send Email": underscores become spaces, each word's first character
    // upper case.
    static QString toolTitle(const QString& originalName);
    // The text an agent reads for a failed plugin call.
    static QString failureText(const PluginCallFailure& failure);

private:
    struct Call;
    // Continuations may be called from any thread and after the session is gone.
    using Link = QueuedLink<PluginGatewaySession>;

    void approve(const std::shared_ptr<Call>& call);
    void decided(const std::shared_ptr<Call>& call, ToolApprovalDecision decision);
    void dispatch(const std::shared_ptr<Call>& call);
    void finish(const std::shared_ptr<Call>& call, Expected<MCPCallToolResult, PluginCallFailure> outcome);
    void callAgentTool(const QString& name, const std::optional<QJsonObject>& arguments,
                       MCPReply<MCPCallToolResult> reply);
    bool admitAgentCall();
    qint64 elapsedMs(std::chrono::steady_clock::time_point since) const;
    void shutDownNext(QList<std::shared_ptr<PluginToolProviding>> providers, std::function<void()> done);

    PluginGatewaySessionSetup m_setup;
    SteadyNow m_now;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<MCPServer> m_pluginServer;
    std::shared_ptr<MCPServer> m_agentServer;
    std::unique_ptr<MCPStatelessHTTPTransport> m_pluginTransport;
    std::unique_ptr<MCPStatelessHTTPTransport> m_agentTransport;
    QSet<QString> m_approvedForSession;
    int m_callCount = 0;
    int m_activeCalls = 0;
    std::deque<std::chrono::steady_clock::time_point> m_agentCalls;
    bool m_closed = false;
};

} // namespace qv
