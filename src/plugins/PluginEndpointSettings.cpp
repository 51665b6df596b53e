/*
 * Turns a bundled JSON resource into per-plugin connection settings and answers lookups on them.
 * The first call to shared() reads the resource and passes its bytes to fromJson, which checks
 * each value through the helpers above it and files the result under the plugin's id. A value that
 * fails its check is left out, usually with a logged warning, while the rest of that plugin's
 * entry still loads. The lookups only read these entries, so a setting that was absent or rejected
 * comes back as none or empty, not as an error.
 */
#include "plugins/PluginEndpointSettings.h"

#include "telemetry/log/PerfCategory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qv {

namespace {

// A bare host name or address as the pinned HTTP layer compares it: no scheme, port, path,
// user or spaces, and unchanged by URL parsing apart from case.
std::optional<QString> usableHost(const QString& text)
{
    const QString host = text.trimmed().toLower();
    // Comparing with the untrimmed text rejects surrounding spaces instead of quietly removing
    // them.
    if (host.isEmpty() || host != text.toLower())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::StrictMode);
    if (!url.isValid() || url.host() != host)
        return std::nullopt;
    return host;
}

// "host:port" with a usable host and a port from 1 to 65535.
std::optional<std::pair<QString, int>> usableAuthority(const QString& text)
{
    // Splitting at the last colon gives the port. A result of 0 or less means there is no colon or
    // nothing before it.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    const std::optional<QString> host = usableHost(text.left(colon));
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    // Printing the number back must reproduce the text, so "api.example.com:0443" is refused
    // although it parses as 443.
    if (!host || !ok || port < 1 || port > 65535 || QString::number(port) != text.mid(colon + 1))
        return std::nullopt;
    return std::pair<QString, int>(*host, port);
}

// Accepts only an absolute https URL that names a host and carries no user name or password; a
// path or port may be present.
std::optional<QUrl> usableEndpoint(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

const PluginEndpointSettings& PluginEndpointSettings::shared()
{
    // Built once, on first use, and kept until the process ends. If the resource cannot be opened,
    // every lookup finds nothing for the whole run.
    static const PluginEndpointSettings settings = [] {
        QFile file(QStringLiteral(":/qv/plugins/plugin-endpoints.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(Perf::logger(PerfCategory::app), "plugin endpoint settings are missing");
            return PluginEndpointSettings();
        }
        return fromJson(file.readAll());
    }();
    return settings;
}

PluginEndpointSettings PluginEndpointSettings::fromJson(const QByteArray& json)
{
    PluginEndpointSettings settings;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) {
        qCWarning(Perf::logger(PerfCategory::app), "plugin endpoint settings are not a JSON object");
        return settings;
    }
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::optional<PluginID> id = pluginIDFromRawValue(it.key());
        if (!id || !it.value().isObject()) {
            qCWarning(Perf::logger(PerfCategory::app), "plugin endpoint settings: ignoring %s", qUtf8Printable(it.key()));
            continue;
        }
        const QJsonObject values = it.value().toObject();
        Entry entry;
        const QString endpoint = values.value(QLatin1String("endpoint")).toString();
        entry.endpoint = usableEndpoint(endpoint);
        // Empty text, which is also what a missing or non-string value yields, means not
        // configured and stays quiet; only text that fails the check is logged.
        if (!endpoint.isEmpty() && !entry.endpoint)
            qCWarning(Perf::logger(PerfCategory::app), "plugin endpoint settings: %s has no usable endpoint", qUtf8Printable(it.key()));
        const QString webDomain = values.value(QLatin1String("webDomain")).toString();
        entry.webDomain = usableHost(webDomain);
        if (!webDomain.isEmpty() && !entry.webDomain)
            qCWarning(Perf::logger(PerfCategory::app), "plugin endpoint settings: %s has no usable web domain", qUtf8Printable(it.key()));
        const QJsonObject hosts = values.value(QLatin1String("hosts")).toObject();
        for (auto host = hosts.begin(); host != hosts.end(); ++host) {
            const QString text = host.value().toString();
            // A bare host is tried first. "API.example.com:8443" fails that because of its colon,
            // then splits into the host "api.example.com" and the port 8443 under the same role. A
            // role without a port gets no entry in ports, which authorityByRole relies on.
            if (const std::optional<QString> usable = usableHost(text)) {
                entry.hosts.insert(host.key(), *usable);
            } else if (const auto authority = usableAuthority(text)) {
                entry.hosts.insert(host.key(), authority->first);
                entry.ports.insert(host.key(), authority->second);
            } else if (!text.isEmpty())
                qCWarning(Perf::logger(PerfCategory::app), "plugin endpoint settings: %s has no usable %s host",
                          qUtf8Printable(it.key()), qUtf8Printable(host.key()));
        }
        const QJsonObject relays = values.value(QLatin1String("relays")).toObject();
        for (auto processor = relays.begin(); processor != relays.end(); ++processor) {
            QStringList names;
            for (const QJsonValue& name : processor.value().toArray()) {
                // A non-string element becomes empty text and is dropped like an unusable name.
                // Only a whole ".." path segment is refused, so "a..b/c" passes. The accepted
                // names keep their order from the file.
                const QString text = name.toString();
                // A relay is looked up inside its folder only.
                if (text.isEmpty() || text.startsWith(u'/') || text.split(u'/').contains(QLatin1String("..")))
                    qCWarning(Perf::logger(PerfCategory::app), "plugin endpoint settings: %s has an unusable relay", qUtf8Printable(it.key()));
                else
                    names.append(text);
            }
            entry.relays.insert(processor.key(), names);
        }
        const QJsonObject keyCheck = values.value(QLatin1String("keyCheck")).toObject();
        for (auto text = keyCheck.begin(); text != keyCheck.end(); ++text) {
            // Unusable texts are skipped without a warning, so a text that keyCheckText returns is
            // never empty.
            if (text.value().isString() && !text.value().toString().isEmpty())
                entry.keyCheck.insert(text.key(), text.value().toString());
        }
        settings.m_entries[size_t(*id)] = entry;
    }
    return settings;
}

std::optional<QUrl> PluginEndpointSettings::endpoint(PluginID id) const
{
    return m_entries[size_t(id)].endpoint;
}

std::optional<QString> PluginEndpointSettings::webDomain(PluginID id) const
{
    return m_entries[size_t(id)].webDomain;
}

QMap<QString, QString> PluginEndpointSettings::hostsByRole(PluginID id) const
{
    return m_entries[size_t(id)].hosts;
}

// Gives "host:port" when the role was configured with a port, the bare host when it was not, and
// an empty string for an unknown role.
QString PluginEndpointSettings::authorityByRole(PluginID id, const QString& role) const
{
    const Entry& entry = m_entries[size_t(id)];
    const QString host = entry.hosts.value(role);
    const auto port = entry.ports.constFind(role);
    if (host.isEmpty() || port == entry.ports.cend())
        return host;
    return host + u':' + QString::number(*port);
}

QStringList PluginEndpointSettings::relayCandidates(PluginID id, const QString& processor) const
{
    return m_entries[size_t(id)].relays.value(processor);
}

std::optional<QString> PluginEndpointSettings::keyCheckText(PluginID id, const QString& name) const
{
    const auto& texts = m_entries[size_t(id)].keyCheck;
    const auto found = texts.constFind(name);
    return found == texts.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

// Ports are left out and roles that share a host collapse into one element. The hosts of the
// endpoint and the web domain are not added, so they appear only if also listed under a role.
QSet<QString> PluginEndpointSettings::hosts(PluginID id) const
{
    QSet<QString> set;
    for (const QString& host : m_entries[size_t(id)].hosts)
        set.insert(host);
    return set;
}

} // namespace qv
