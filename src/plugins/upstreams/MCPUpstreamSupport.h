#pragma once

#include "base/Expected.h"
#include "mcp/MCPClient.h"
#include "plugins/PluginGatewayError.h"
#include "plugins/PluginToolDiscovery.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

// What the relayed MCP upstreams share: the client's identity, the paged catalogue under the
// plugin limits, the result passed on, the server's identity and the one start that every
// call waits for.

// "Quorvantel One" and the application's version ("0.1.0" when it has none).
MCPClient::Identity pluginUpstreamIdentity();

// The library's failure, as the gateway hands it on: its own sentence, unchanged.
PluginGatewayError pluginUpstreamFailure(const MCPClientError& error);

inline const QString kPluginCatalogueUnfinishedText
    = QStringLiteral("A connected plugin did not finish its tool catalog within Quorvantel's request limit.");
// The most tools/list requests one listing sends.
inline constexpr int kPluginCataloguePageLimit = 25;

// Pages tools/list on a connected client, refusing at the first page that crosses a limit:
// more than 250 tools (or 250 and a further page), 2,097,152 bytes of catalogue JSON, or a
// 25th page that still names a next one. The size is summed as pages arrive, never by
// encoding the catalogue again. `done` runs once, unless the client goes first.
void listPluginCatalogue(MCPClient& client, std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done);

// Sends tools/call with the name and arguments unchanged and passes on the content and the
// isError flag, never the server's structured content. The library's failure is an
// upstream error, whose text agents do not see.
void callPluginTool(MCPClient& client, const QString& name, const std::optional<QJsonObject>& arguments,
                    std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done);

// The server's name and version from its handshake, controls removed and each cut to 120
// characters: "name version", or the name alone without a version.
QString pluginServerIdentity(const MCPServerInfo& server);

// The card's sentence when a loopback plugin answers under another identity than when it was
// connected.
QString pluginServerIdentityChangedText(const QString& pluginName, const QString& now, const QString& before);

// The one start an upstream makes before its calls: the first caller starts it, callers that
// come while it runs wait for it, and once it failed or the gate was closed every caller is
// refused at once with that failure; nothing is started a second time. Single-threaded.
class PluginUpstreamStartGate {
public:
    using Outcome = std::optional<PluginGatewayError>;
    using Start = std::function<void(std::function<void(Outcome)> finished)>;

    void run(const Start& start, std::function<void(Outcome)> then);
    // Refuses every waiting and later caller with `reason`; a start still running is ignored.
    void close(const PluginGatewayError& reason);
    bool isReady() const { return m_state == State::ready; }
    bool isStarting() const { return m_state == State::starting; }

private:
    enum class State { idle, starting, ready, failed };
    void finish(Outcome outcome);

    State m_state = State::idle;
    Outcome m_failure;
    std::vector<std::function<void(Outcome)>> m_waiting;
    quint64 m_generation = 0;
};

} // namespace qv
