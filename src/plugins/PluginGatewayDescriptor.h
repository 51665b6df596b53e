#pragma once

#include "mcp/MCPTypes.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginID.h"
#include "plugins/PluginToolRisk.h"
#include "plugins/PluginUpstreamKind.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

// Limits of what one plugin may publish to agents.
inline constexpr int kPluginToolLimit = 250;
inline constexpr qsizetype kPluginCatalogueByteLimit = 2'097'152;
inline constexpr qsizetype kPluginToolDefinitionByteLimit = 262'144;
inline constexpr int kSafeToolNameLimit = 120;
inline constexpr int kExposedDescriptionScalarLimit = 2000;
inline constexpr int kExposedDescriptionLimit = 2000;
inline constexpr int kExposedTitleLimit = 160;
inline constexpr const char* kConnectedPluginToolText = "Connected plugin tool";

// What the gateway knows of one plugin it can relay: who it is, how its tools are served,
// how risky each tool is, and the network its upstream may reach. Immutable; shared freely
// between threads.
struct PluginGatewayDescriptor {
    PluginID id = PluginID::x;
    QString name;
    PluginUpstreamKind upstream = PluginUpstreamKind::localREST();
    std::function<PluginToolRisk(const QString&)> classify;
    QSet<QString> allowedHosts;
    QStringList allowedPrefixes;

    // Every plugin with an upstream, built once from the catalogue and the application's
    // settings on first use (concurrent first users wait), never changed afterwards.
    static const QMap<PluginID, PluginGatewayDescriptor>& catalogue();
    // The same descriptors keyed by raw plugin id.
    static const QHash<QString, PluginGatewayDescriptor>& catalogueByRawID();
    // What `catalogue` holds, built from the given settings.
    static QMap<PluginID, PluginGatewayDescriptor> buildCatalogue(const PluginEndpointSettings& settings);

    // "<raw id>__<tool name>" with every character but letters, numbers, "_" and "-"
    // replaced by "_", cut to its first 120 characters.
    static QString safeToolName(PluginID plugin, const QString& toolName);
    // The sentence appended to the tool's description telling the agent how the gateway
    // will treat a call, when the plugin has one.
    static std::optional<QString> approvalNote(PluginID plugin, const QString& toolName);
    // The tool as agents see it, from the tool exactly as the upstream listed it; none when
    // its JSON is longer than 262,144 bytes.
    static std::optional<MCPTool> exposedTool(const QJsonObject& upstreamTool, const QString& safeName,
                                              const QString& pluginName, const std::optional<QString>& note);
};

// Ties a published tool back to its plugin.
struct GatewayToolRoute {
    MCPTool exposed;
    QString originalName;
    PluginID pluginID = PluginID::x;
    QString pluginName;
    PluginToolRisk risk = PluginToolRisk::safeRead();

    friend bool operator==(const GatewayToolRoute&, const GatewayToolRoute&) = default;
};

// The text without control and format characters (Unicode Cc and Cf), line feeds kept.
QString stripControlCharacters(const QString& text);
// The first `limit` Unicode scalars of the text.
QString firstScalars(const QString& text, int limit);

} // namespace qv
