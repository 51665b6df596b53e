#pragma once

#include "base/ContinuousTimer.h"
#include "plugins/PluginGatewayDescriptor.h"
#include "plugins/PluginToolDiscovery.h"
#include "plugins/upstreams/MCPUpstreamSupport.h"
#include "terminal/agents/SupervisedChildProcess.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace qv {

class ChildProcessHandle;
class MCPClient;

inline const QString kLocalEngineTimedOutText = QStringLiteral("The local engine MCP timed out.");

struct StdioMCPOptions {
    // How long the relay has to answer the handshake once started.
    std::chrono::milliseconds handshakeLimit{12'000};
    // Waits for the handshake limit; none: a steady timer on the upstream's thread.
    ContinuousSleep sleep;
    // Between SIGTERM to the relay's group and SIGKILL.
    std::chrono::milliseconds killGrace = SupervisedChildProcess::kKillGrace;
};

// A vendor's official MCP relay run as a child on this computer and spoken to over its
// standard input and output. Nothing starts until the first call; the relay runs in a
// process group of its own with only descriptors 0-2 (standard error on the null device)
// and a few environment variables, so no key of ours reaches it. Once it failed to start or
// was shut down, calls fail at once and nothing is started again. Dropping the upstream
// stops the relay as shutdown does. Lives on the thread that made it and never blocks it.
class StdioMCPPlugin final : public PluginToolProviding {
public:
    StdioMCPPlugin(PluginGatewayDescriptor descriptor, QString executable, QStringList arguments, StdioMCPOptions options = {});
    ~StdioMCPPlugin() override;

    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override;
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override;
    void shutdown(std::function<void()> done) override;

    // The variables of `environment` ("NAME=value" entries) that a relay may see.
    static QStringList relayEnvironment(const QStringList& environment);
    // The relay's process id while it runs.
    std::optional<pid_t> relayProcessID() const;
    const std::optional<QString>& serverIdentity() const { return m_serverIdentity; }

    const PluginGatewayDescriptor descriptor;
    const QString executable;
    const QStringList arguments;

private:
    void start(std::function<void(PluginUpstreamStartGate::Outcome)> finished);
    void whenStarted(std::function<void(PluginUpstreamStartGate::Outcome)> then);
    void stopRelay();
    PluginGatewayError launchFailure() const;

    StdioMCPOptions m_options;
    std::unique_ptr<MCPClient> m_client;
    std::shared_ptr<ChildProcessHandle> m_child;
    PluginUpstreamStartGate m_start;
    std::function<void()> m_cancelLimit;
    std::optional<QString> m_serverIdentity;
};

// SIGTERM to the child's process group now, and SIGKILL to every group of its session once
// it has left or after `grace`, whichever comes first; the waiting and the reaping run on a
// thread of their own, so the caller never blocks.
void stopChildProcessGroup(std::shared_ptr<ChildProcessHandle> child, std::chrono::milliseconds grace);

} // namespace qv
