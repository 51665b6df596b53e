#include "plugins/PluginPinnedHTTP.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace qv::PluginPinnedHTTP {

namespace {

const QLatin1String kHostsKey("allowedHosts");
const QLatin1String kPrefixesKey("allowedPrefixes");
const QLatin1String kLoopbackKey("allowLoopbackHTTP");
const QLatin1String kPortKey("loopbackPort");

bool isLoopbackHost(const QString& host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

// A host name in the form the check compares: lower case, an IPv6 literal without
// brackets, an internationalised name in its ASCII form.
QString comparableHost(const QString& host)
{
    QString text = host.toLower();
    if (text.size() > 2 && text.startsWith(u'[') && text.endsWith(u']'))
        text = text.mid(1, text.size() - 2);
    if (text.contains(u':'))
        return text;
    const QByteArray ace = QUrl::toAce(text);
    return ace.isEmpty() ? text : QString::fromLatin1(ace).toLower();
}

// The scheme as written before the first colon, when it is one.
std::optional<QString> schemeOf(const QString& url)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = url[i];
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
        if (!ok)
            return std::nullopt;
    }
    return url.left(colon).toLower();
}

// Whether the path as written holds a "." or ".." segment, in any spelling a server may
// decode ("%2e", ".%2E"); an encoded slash and a backslash count as separators, since some
// servers and proxies read them so.
bool hasDotSegment(const QString& url)
{
    qsizetype start = url.indexOf(u':') + 1;
    if (url.mid(start, 2) == QLatin1String("//")) {
        start += 2;
        while (start < url.size() && url[start] != u'/' && url[start] != u'?' && url[start] != u'#')
            ++start;
    }
    qsizetype end = start;
    while (end < url.size() && url[end] != u'?' && url[end] != u'#')
        ++end;
    QString path = url.mid(start, end - start);
    path.replace(QLatin1String("%2e"), QLatin1String("."), Qt::CaseInsensitive);
    path.replace(QLatin1String("%2f"), QLatin1String("/"), Qt::CaseInsensitive);
    path.replace(QLatin1String("%5c"), QLatin1String("/"), Qt::CaseInsensitive);
    path.replace(u'\\', u'/');
    for (const QStringView segment : QStringView(path).split(u'/')) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return true;
    }
    return false;
}

Expected<QStringList, QString> stringArray(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return unexpected(QString(key) + QStringLiteral(" must be an array of strings"));
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return unexpected(QString(key) + QStringLiteral(" must be an array of strings"));
        list.append(item.toString());
    }
    return list;
}

} // namespace

QByteArray Policy::toJson() const
{
    QJsonObject object{{kHostsKey, QJsonArray::fromStringList(allowedHosts)},
                       {kPrefixesKey, QJsonArray::fromStringList(allowedPrefixes)},
                       {kLoopbackKey, allowLoopbackHTTP}};
    if (loopbackPort)
        object.insert(kPortKey, *loopbackPort);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Expected<Policy, QString> Policy::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return unexpected(QStringLiteral("the policy is not a JSON object"));
    const QJsonObject object = doc.object();
    Policy policy;
    auto hosts = stringArray(object, kHostsKey);
    if (!hosts)
        return unexpected(hosts.error());
    auto prefixes = stringArray(object, kPrefixesKey);
    if (!prefixes)
        return unexpected(prefixes.error());
    if (!object.value(kLoopbackKey).isBool())
        return unexpected(QStringLiteral("allowLoopbackHTTP must be a Boolean"));
    policy.allowedHosts = std::move(*hosts);
    policy.allowedPrefixes = std::move(*prefixes);
    policy.allowLoopbackHTTP = object.value(kLoopbackKey).toBool();
    if (object.contains(kPortKey)) {
        const QJsonValue port = object.value(kPortKey);
        const qint64 number = port.toInteger(-1);
        if (!port.isDouble() || number < 1 || number > 65535)
            return unexpected(QStringLiteral("loopbackPort must be a port number"));
        policy.loopbackPort = int(number);
    }
    return policy;
}

QByteArray encodeMarker(const Policy& policy)
{
    return policy.toJson().toBase64();
}

Expected<Policy, QString> decodeMarker(const QByteArray& marker)
{
    if (marker == kInvalidMarker)
        return unexpected(QStringLiteral("the request's policy could not be encoded"));
    const auto decoded = QByteArray::fromBase64Encoding(marker, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || marker.isEmpty())
        return unexpected(QStringLiteral("the request's policy is not Base64"));
    return Policy::fromJson(*decoded);
}

std::optional<PluginGatewayError> validate(const QString& url, const QSet<QString>& allowedHosts,
                                           const QStringList& allowedPrefixes, bool allowLoopbackHTTP,
                                           std::optional<int> loopbackPort)
{
    const std::optional<QString> scheme = schemeOf(url);
    const QUrl parsed(url, QUrl::StrictMode);
    const QString host = parsed.isValid() ? comparableHost(parsed.host(QUrl::FullyEncoded)) : QString();

    const bool loopbackHTTP = allowLoopbackHTTP && scheme == QLatin1String("http") && isLoopbackHost(host);
    if (!scheme || (*scheme != QLatin1String("https") && !loopbackHTTP))
        return PluginGatewayError::denied(kHTTPSRequiredText);

    bool hostAllowed = false;
    if (!host.isEmpty()) {
        for (const QString& allowed : allowedHosts) {
            if (comparableHost(allowed) == host) {
                hostAllowed = true;
                break;
            }
        }
    }
    // A loopback host is this computer: only the plugin's own endpoint is meant, never
    // whatever else listens there.
    if (hostAllowed && isLoopbackHost(host) && (!loopbackPort || parsed.port() != *loopbackPort))
        hostAllowed = false;
    if (!hostAllowed)
        return PluginGatewayError::denied(kUnexpectedHostText);

    if (hasDotSegment(url))
        return PluginGatewayError::denied(kUnexpectedPathText);
    if (allowedPrefixes.isEmpty())
        return std::nullopt;
    for (const QString& prefix : allowedPrefixes) {
        if (url.startsWith(prefix))
            return std::nullopt;
    }
    return PluginGatewayError::denied(kUnexpectedPathText);
}

} // namespace qv::PluginPinnedHTTP
