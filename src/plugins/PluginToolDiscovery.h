#pragma once

#include "base/Expected.h"
#include "mcp/MCPTypes.h"
#include "plugins/PluginGatewayCredential.h"
#include "plugins/PluginGatewayDescriptor.h"
#include "plugins/PluginGatewayError.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

// A plugin call's failure that is not the gateway's own words: a transport or decoding error
// of the upstream. Agents never see `detail`; it is for the developer's log at most.
struct PluginUpstreamError {
    QString detail;
    friend bool operator==(const PluginUpstreamError&, const PluginUpstreamError&) = default;
};

// How a plugin call fails: with a sentence the agent may read (the gateway's refusals and
// the providers' own), or with an upstream error whose text stays out of the agent's reach.
using PluginCallFailure = std::variant<PluginGatewayError, PluginUpstreamError>;

// An open plugin upstream: a direct-API client, a relayed MCP server or a local relay.
// Every operation answers through its callback, on the thread that called it. Tools are
// the JSON objects exactly as the upstream listed them.
class PluginToolProviding {
public:
    virtual ~PluginToolProviding() = default;
    virtual void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) = 0;
    virtual void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                          std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) = 0;
    // Releases the upstream's connection or child process; never fails. Whoever owns the
    // provider calls it exactly once.
    virtual void shutdown(std::function<void()> done) = 0;
};

// Shuts the providers down one after another, each awaited, then runs `then` (if any).
void shutDownPluginProviders(QList<std::shared_ptr<PluginToolProviding>> providers, std::function<void()> then);

// Makes one plugin's upstream; fails when the plugin cannot be reached.
class PluginUpstreamCreating {
public:
    virtual ~PluginUpstreamCreating() = default;
    virtual void makeUpstream(const PluginGatewayDescriptor& descriptor, const PluginGatewayCredential& credential,
                              const QString& workspacePath,
                              std::function<void(Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError>)> done)
        = 0;
};

struct PluginGatewayDiscoveryResult {
    PluginID pluginID = PluginID::x;
    PluginGatewayDescriptor descriptor;
    // From here on the caller owns it and shuts it down.
    std::shared_ptr<PluginToolProviding> provider;
    QList<QJsonObject> tools;
};

using PluginDiscoveryCompletion = std::function<void(Expected<QList<PluginGatewayDiscoveryResult>, PluginGatewayError>)>;

inline const QString kPluginDataInvalidText
    = QStringLiteral("A connected plugin returned data Quorvantel could not safely validate.");
inline const QString kTooManyPluginToolsText
    = QStringLiteral("A connected plugin published more tools than Quorvantel can safely expose.");
inline const QString kPluginCatalogueTooLargeText
    = QStringLiteral("A connected plugin published a tool catalog larger than Quorvantel can safely expose.");

// The compact JSON length of a tool catalogue, summed tool by tool as it grows: the two
// brackets, each tool's own encoding and the commas between them, which is the length of
// encoding the whole list at once.
class PluginCatalogueBytes {
public:
    // False (and nothing counted) when the tool cannot be written as JSON as it stands: a
    // number that is not finite would be written as null.
    bool add(const QJsonObject& tool);
    qsizetype size() const { return m_size; }

private:
    qsizetype m_size = 2;
    qsizetype m_count = 0;
};

// The payload checks every plugin catalogue and tool result passes before it reaches an
// agent: none when the value can be written as JSON and its compact encoding is at most
// 2,097,152 bytes; `unavailable` with kPluginDataInvalidText when it cannot be written, or
// with the caller's refusal when it is larger.
std::optional<PluginGatewayError> encodePluginPayload(const QList<QJsonObject>& tools, const QString& refusal);
std::optional<PluginGatewayError> encodePluginPayload(const MCPCallToolResult& result, const QString& refusal);
// The catalogue form over a size already summed (an invalid tool was refused by `add`).
std::optional<PluginGatewayError> encodePluginPayload(const PluginCatalogueBytes& bytes, const QString& refusal);

// Plugin call results above this size in compact JSON never reach an agent.
inline constexpr qsizetype kPluginCallResultByteLimit = 2'097'152;

// The call-result check: none when the result can be written as JSON (every number finite)
// in at most 2,097,152 bytes; else `unavailable` with the refusal naming the plugin.
std::optional<PluginGatewayError> encodePluginCallResult(const MCPCallToolResult& result, const QString& pluginName);

// Builds and lists the upstream of every requested plugin that has a descriptor in
// `catalogue` and a credential (others are skipped silently), all at once, and vets each
// list against the limits. Completes once, on the calling thread, with the results sorted
// by raw plugin id, or with the first failure collected; by then every upstream that is not
// handed over has been shut down, exactly once, including those of children that finish
// after the failure.
void discoverUpstreams(const QList<PluginID>& ids, const QHash<QString, PluginGatewayCredential>& credentials,
                       std::shared_ptr<PluginUpstreamCreating> factory, const QString& workspacePath,
                       PluginDiscoveryCompletion done,
                       const QMap<PluginID, PluginGatewayDescriptor>& catalogue = PluginGatewayDescriptor::catalogue());

// The routes a session publishes, by exposed name: each result's tools in name order, each
// under its safe name with its exposed definition and its risk. Refuses a catalogue in
// which two tools share a safe name, or one definition is too large.
Expected<QMap<QString, GatewayToolRoute>, PluginGatewayError>
buildGatewayToolRoutes(const QList<PluginGatewayDiscoveryResult>& results);

} // namespace qv
