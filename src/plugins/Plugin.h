#pragma once

#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginID.h"
#include "plugins/PluginToolRisk.h"
#include "plugins/PluginUpstreamKind.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace qv {

// One card of the plugin catalogue, and the per-plugin tables the rest of the plugin area
// reads. Every table starts from the card's raw `id`: an id that is no `PluginID` (another
// case, a leading space) falls to the table's default row, so a card that outlives its
// plugin still answers safely. The tables are pure and may be called from any thread.
struct Plugin {
    QString id; // the raw value of a PluginID
    QString name; // the display name everywhere: descriptors, approval titles, account labels
    QString vendor;
    QString summary;

    // The fixed list of 25 cards in PluginID order; nothing changes it at run time.
    static const QList<Plugin>& all();
    // The same list under the name the gateway's side uses for it.
    static const QList<Plugin>& catalog() { return all(); }
    static const Plugin& card(PluginID id);
    // The display name of the first card with exactly this id, or none.
    static std::optional<QString> displayName(const QString& id);

    // The logo picture's resource name: "plugin-<id>" for marks that read on both
    // backgrounds, else "plugin-<id>-onDark" / "-onLight"; none for an unknown id.
    std::optional<QString> logoImageName(bool onDark) const;
    // The symbol drawn where no logo is; "puzzlepiece.extension" for an unknown id.
    QString symbolName() const;

    // How the gateway reaches the plugin's tools; none keeps the plugin out of the gateway
    // (x, an unknown id, or a hosted plugin whose endpoint setting is empty).
    std::optional<PluginUpstreamKind> upstream(const PluginEndpointSettings& settings = PluginEndpointSettings::shared()) const;
    // The MCP endpoint of a remoteMCP upstream, none for every other plugin.
    std::optional<QUrl> remoteMCPURL(const PluginEndpointSettings& settings = PluginEndpointSettings::shared()) const;
    // The only hosts the plugin's upstream may contact.
    QSet<QString> allowedHosts(const PluginEndpointSettings& settings = PluginEndpointSettings::shared()) const;

    // The risk of one call of the named tool (the upstream's own name).
    PluginToolRisk classifyTool(const QString& toolName) const;

    // The API-key field of the Plugins screen.
    QString keyPlaceholder() const;
    std::optional<QString> keyHint() const;

    friend bool operator==(const Plugin&, const Plugin&) = default;
};

// Apollo's policy judges gateway names: the catalogue hands it "mcp__apollo__" and the name
// on Apollo's server, without arguments. The classifier is a parameter so the hand-over
// can be checked on its own.
using ApolloToolClassifier = std::function<PluginToolRisk(const QString&, const std::optional<QJsonObject>&)>;
PluginToolRisk classifyApolloGatewayTool(const QString& toolName, const ApolloToolClassifier& classify);

} // namespace qv
