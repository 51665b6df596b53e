#include "plugins/PluginRESTFrame.h"

#include "base/GraphemeText.h"
#include "base/NumericClamp.h"
#include "plugins/PluginHTTPTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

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
    if (text.size() > kPluginResultByteLimit) {
        // Whole characters only, leaving room for the marker.
        static const QString ellipsis = QStringLiteral("\u2026");
        const QString whole = QString::fromUtf8(text);
        return GraphemeText::prefix(whole, whole.size(), kPluginResultByteLimit - GraphemeText::utf8Length(ellipsis)) + ellipsis;
    }
    return QString::fromUtf8(text);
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
