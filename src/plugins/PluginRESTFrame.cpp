#include "plugins/PluginRESTFrame.h"

#include "base/GraphemeText.h"
#include "base/NumericClamp.h"
#include "mcp/MCPTypes.h"
#include "plugins/PluginHTTPTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace qv {

QString normalizedPluginToolName(const QString& name, const PluginToolNaming& naming)
{
    QString out = name.toLower();
    out.remove(QStringLiteral("mcp__quorvantel_plugins__") + naming.pluginID + QStringLiteral("__"));
    for (const QString& prefix : naming.shortPrefixes)
        out.remove(prefix);
    return naming.aliases.value(out, out);
}

PluginToolRisk classifyPluginTool(const QString& name, const PluginToolRules& rules)
{
    const QString tool = normalizedPluginToolName(name, rules.naming);
    for (const QString& fragment : rules.blockedFragments)
        if (tool.contains(fragment))
            return PluginToolRisk::blocked(rules.blockedText);
    if (rules.readTools.contains(tool))
        return PluginToolRisk::safeRead();
    if (const auto other = rules.otherTools.constFind(tool); other != rules.otherTools.constEnd())
        return *other;
    return PluginToolRisk::unknown(rules.unclassifiedText);
}

Expected<QString, PluginGatewayError> admittedPluginTool(const QString& name, const PluginToolNaming& naming,
                                                         const std::function<PluginToolRisk(const QString&)>& classify,
                                                         PluginUnknownTools unknown)
{
    const QString tool = normalizedPluginToolName(name, naming);
    const PluginToolRisk risk = classify(tool);
    if (risk.kind() == PluginToolRisk::Kind::blocked
        || (risk.kind() == PluginToolRisk::Kind::unknown && unknown == PluginUnknownTools::refused))
        return unexpected(PluginGatewayError::denied(risk.reason()));
    return tool;
}

PluginGatewayError pluginArgumentDenial(const PluginToolArgsError& error, const PluginArgumentTexts& texts)
{
    const QString& text = error.kind == PluginToolArgsError::Kind::missing ? texts.missing : texts.invalid;
    return PluginGatewayError::denied(text.arg(error.argument));
}

std::optional<QString> pluginStringArgument(const QJsonObject& arguments, const QString& name)
{
    const QJsonValue value = arguments.value(name);
    if (!value.isString())
        return std::nullopt;
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool pluginTextHasLineBreak(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

namespace {

std::optional<int64_t> integerValue(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // 2^63 itself is outside the range, and a double cannot hold 2^63 - 1.
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(number) || number != std::trunc(number) || number >= limit || number < -limit)
            return std::nullopt;
        return clampToInt64(number);
    }
    if (value.isString()) {
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = value.toString().trimmed();
        if (!decimal.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qlonglong parsed = text.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return parsed;
    }
    return std::nullopt;
}

} // namespace

int64_t pluginIntegerArgument(const QJsonObject& arguments, const QString& name, int64_t fallback, int64_t low,
                              int64_t high)
{
    const int64_t value = integerValue(arguments.value(name)).value_or(fallback);
    return std::clamp(value, low, high);
}

Expected<QString, PluginGatewayError> pluginServiceURL(const QString& service, const QString& host, const QString& basePath,
                                                       const QStringList& segments,
                                                       const QList<std::pair<QString, QString>>& query)
{
    const auto refused = [&] {
        return unexpected(PluginGatewayError::denied(QStringLiteral("Quorvantel refused to build a %1 URL.").arg(service)));
    };
    static const QRegularExpression steering(QStringLiteral("[/?#%\\\\]"));
    QString path = basePath;
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u".." || segment.contains(steering))
            return refused();
        if (!path.endsWith(u'/'))
            path += u'/';
        path += segment;
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // The host setting may carry a port (a service on another port, a local stand-in).
    url.setAuthority(host, QUrl::StrictMode);
    url.setPath(path, QUrl::DecodedMode);
    QUrlQuery items;
    for (const auto& [key, value] : query)
        if (!value.isEmpty())
            items.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(key)), QString::fromUtf8(QUrl::toPercentEncoding(value)));
    if (!items.isEmpty())
        url.setQuery(items);
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return refused();
    // Qt cannot carry every character through a URL (noncharacters such as U+FFFE come back
    // as replacement characters): a path that would not reach the service as given is refused
    // rather than sent to another resource.
    const QString encoded = url.toString(QUrl::FullyEncoded);
    if (QUrl(encoded, QUrl::StrictMode).path(QUrl::FullyDecoded) != path)
        return refused();
    return encoded;
}

QJsonObject pluginToolDescriptor(const QString& name, const QString& description, const QList<PluginToolProperty>& properties,
                                 const QStringList& required, bool readOnly, bool destructive)
{
    QJsonObject schemaProperties;
    for (const PluginToolProperty& property : properties)
        schemaProperties.insert(property.name, QJsonObject{{QStringLiteral("type"), property.type},
                                                           {QStringLiteral("description"), property.description}});
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")}, {QStringLiteral("properties"), schemaProperties}};
    if (!required.isEmpty())
        schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("inputSchema"), schema},
        {QStringLiteral("annotations"), QJsonObject{{QStringLiteral("destructiveHint"), destructive},
                                                    {QStringLiteral("openWorldHint"), false},
                                                    {QStringLiteral("readOnlyHint"), readOnly}}},
    };
}

std::optional<PluginGatewayError> pluginHTTPStatusFailure(int status, const PluginHTTPTexts& texts)
{
    switch (status) {
    case 200:
    case 201:
        return std::nullopt;
    case 401:
        return PluginGatewayError::unavailable(QStringLiteral("Reconnect %1 on the Plugins screen.").arg(texts.service));
    case 403:
        return PluginGatewayError::denied(texts.refused);
    case 404:
        return PluginGatewayError::denied(texts.notFound);
    case 429:
        return PluginGatewayError::unavailable(
            QStringLiteral("%1 is rate-limiting this computer. Try again shortly.").arg(texts.service));
    default:
        break;
    }
    return PluginGatewayError::unavailable(QStringLiteral("%1 returned HTTP %2.").arg(texts.service).arg(status));
}

Expected<QJsonObject, PluginGatewayError> pluginSuccessBody(const QByteArray& body, const QString& service)
{
    if (body.isEmpty())
        return QJsonObject();
    // The reader refuses a top-level scalar, so the body goes inside an array: what does not
    // parse there is no JSON at all, and one element that is no object is JSON of the wrong
    // shape. A body such as `1],[2` parses as two elements, which is no single document.
    QJsonParseError error{};
    const QJsonDocument wrapped = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return unexpected(PluginGatewayError::unavailable(QStringLiteral("%1 returned a payload that is not JSON.").arg(service)));
    const QJsonValue value = wrapped.array().first();
    if (!value.isObject())
        return unexpected(PluginGatewayError::unavailable(QStringLiteral("%1 returned a malformed payload.").arg(service)));
    return value.toObject();
}

void sendPluginRESTRequest(PluginHTTPTransport& transport, const PluginPinnedHTTP::Policy& policy,
                           const PluginHTTPTexts& texts, PluginRESTRequest request, QObject* context,
                           PluginRESTReply done)
{
    if (std::optional<PluginGatewayError> refusal = PluginPinnedHTTP::validate(request.url, policy))
        return done(unexpected(std::move(*refusal)));
    PinnedHttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + request.bearerToken.toUtf8()});
    http.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    if (request.body) {
        http.body = QJsonDocument(*request.body).toJson(QJsonDocument::Compact);
        http.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    } else if (request.jsonContentTypeWithoutBody) {
        http.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    }
    transport.send(std::move(http), context, [texts, done = std::move(done)](PinnedHttpResult result) {
        if (!result)
            return done(unexpected(result.error().gatewayError()));
        const PinnedHttpResponse& response = result.value();
        if (std::optional<PluginGatewayError> failure = pluginHTTPStatusFailure(response.status, texts))
            return done(unexpected(std::move(*failure)));
        done(pluginSuccessBody(response.body, texts.service));
    });
}

QString pluginResultText(const QJsonObject& result)
{
    // QJsonObject keeps its keys sorted, so the compact form is already in key order.
    const QByteArray text = QJsonDocument(result).toJson(QJsonDocument::Compact);
    if (text.size() <= kPluginResultByteLimit)
        return QString::fromUtf8(text);
    // Whole characters only, leaving room for the marker. Only the head is decoded: a little
    // past the limit, so the last boundary inside it is known, and never half a character.
    static const QString ellipsis = QStringLiteral("\u2026");
    qsizetype head = kPluginResultByteLimit + 64;
    while (head < text.size() && (uchar(text.at(head)) & 0xC0) == 0x80)
        ++head;
    const QString decoded = QString::fromUtf8(text.first(head));
    return GraphemeText::prefix(decoded, decoded.size(), kPluginResultByteLimit - GraphemeText::utf8Length(ellipsis)) + ellipsis;
}

MCPCallToolResult pluginToolResult(const QJsonObject& result)
{
    return MCPCallToolResult::text(pluginResultText(result));
}

std::optional<QString> pluginApprovalSummary(const QJsonValue& arguments, const QStringList& keys)
{
    if (!arguments.isObject())
        return std::nullopt;
    const QJsonObject object = arguments.toObject();
    QStringList parts;
    for (const QString& key : keys) {
        const QJsonValue value = object.value(key);
        if (value.isString() && !value.toString().isEmpty())
            parts << key + QStringLiteral(": ") + GraphemeText::prefix(value.toString(), 120);
        else if (value.isDouble())
            parts << key + QStringLiteral(": ") + value.toVariant().toString();
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

} // namespace qv
