#pragma once

#include "plugins/PluginID.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace qv {

// Where each plugin's upstream lives: the hosted MCP endpoint of a relayed vendor and the API
// hosts its upstream may contact, each host named by its role ("mcp", "api", "sandbox").
// They are settings, not facts of the code: the application reads them once from the
// compiled-in resource plugin-endpoints.json, and tests build their own from JSON text.
//
//     { "github": { "endpoint": "https://…/mcp/", "hosts": { "mcp": "…" } },
//       "fal": { "endpoint": "…", "webDomain": "…", "hosts": { … } }, … }
//
// An empty or malformed value is no value: the plugin then has no upstream (or lacks that
// host), never a guessed address. Endpoints must be https URLs with a host.
class PluginEndpointSettings {
public:
    PluginEndpointSettings() = default;

    // The application's settings, read from the resource on first use.
    static const PluginEndpointSettings& shared();
    // Parsed from JSON text; values that are not usable are dropped with a warning.
    static PluginEndpointSettings fromJson(const QByteArray& json);

    std::optional<QUrl> endpoint(PluginID id) const;
    // The vendor's public web domain where texts for the builder name it ("webDomain").
    std::optional<QString> webDomain(PluginID id) const;
    // The plugin's hosts by role, lower case; roles without a usable value are absent.
    QMap<QString, QString> hostsByRole(PluginID id) const;
    QSet<QString> hosts(PluginID id) const;
    // The host of a role with the port its setting names, if any ("127.0.0.1:8443"): a
    // host may be written with a port, which the hosts above leave out.
    QString authorityByRole(PluginID id, const QString& role) const;
    // The local relay executables to look for on a processor (as QSysInfo names it), each
    // relative to the plugin's relay folder, in order ("relays": { "x86_64": [ … ] }).
    // Names that would leave the folder are dropped.
    QStringList relayCandidates(PluginID id, const QString& processor) const;
    // A published value of the vendor's key check ("keyCheck": { "dashboardHost": "…" }):
    // hosts named in key hints and key prefixes. None when absent or empty.
    std::optional<QString> keyCheckText(PluginID id, const QString& name) const;

private:
    struct Entry {
        std::optional<QUrl> endpoint;
        std::optional<QString> webDomain;
        QMap<QString, QString> hosts;
        QMap<QString, int> ports;
        QMap<QString, QStringList> relays;
        QMap<QString, QString> keyCheck;
    };
    std::array<Entry, kPluginIDCount> m_entries;
};

} // namespace qv
