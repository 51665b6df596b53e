#include "plugins/PluginRESTCall.h"

#include "plugins/PluginHTTPTransport.h"

#include <QUrl>

namespace qv {

std::optional<QString> pluginRESTURL(const QString& host, const QString& path, const PluginQueryItems& query)
{
    if (host.isEmpty())
        return std::nullopt;
    QString text = QStringLiteral("https://") + host + path;
    QChar separator = u'?';
    for (const auto& [key, value] : query) {
        text += separator + QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = u'&';
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return text;
}

PluginPinnedHTTP::Policy pluginHostPolicy(const QString& host, const QString& basePath)
{
    PluginPinnedHTTP::Policy policy;
    const QUrl url(QStringLiteral("https://") + host, QUrl::StrictMode);
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty())
        return policy; // admits nothing
    policy.allowedHosts = {url.host()};
    policy.allowedPrefixes = {QStringLiteral("https://") + host + basePath};
    if (url.port() > 0)
        policy.loopbackPort = url.port();
    return policy;
}

void sendSignedPluginRequest(const std::shared_ptr<PluginAccessTokenProviding>& tokens,
                             const std::shared_ptr<PluginHTTPTransport>& transport, PluginPinnedHTTP::Policy policy,
                             PluginHTTPTexts texts, PluginRESTRequest request, QObject* context, PluginRESTReply done)
{
    tokens->accessToken([transport, policy = std::move(policy), texts = std::move(texts), request = std::move(request), context,
                         done = std::move(done)](Expected<QString, PluginGatewayError> token) mutable {
        if (!token)
            return done(unexpected(token.error()));
        request.bearerToken = std::move(token.value());
        sendPluginRESTRequest(*transport, policy, texts, std::move(request), context, std::move(done));
    });
}

bool pluginTextIsWordsOr(QStringView text, QStringView others)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text.at(i).unicode();
        if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            scalar = QChar::surrogateToUcs4(text.at(i), text.at(i + 1)), ++i;
        else if (others.contains(text.at(i)))
            continue;
        switch (QChar::category(scalar)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            continue;
        default:
            return false;
        }
    }
    return true;
}

void finishPluginCall(const PluginCallDone& done, Expected<QJsonObject, PluginGatewayError> outcome)
{
    if (!outcome)
        return done(unexpected(PluginCallFailure(outcome.error())));
    done(MCPCallToolResult::text(pluginResultText(outcome.value())));
}

PluginCallContext::PluginCallContext()
    : m_context(new QObject, [](QObject* object) { object->deleteLater(); })
{
}

PluginCallDone PluginCallContext::closing(PluginCallDone done) const
{
    return [context = m_context, done = std::move(done)](Expected<MCPCallToolResult, PluginCallFailure> result) mutable {
        done(std::move(result));
        context.reset();
    };
}

} // namespace qv
