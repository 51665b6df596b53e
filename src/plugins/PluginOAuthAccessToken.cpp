#include "PluginOAuthAccessToken.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

#include <QJsonArray>

#include <algorithm>

namespace qv {

Expected<PluginOAuthAccessToken, JSONDecodeError> PluginOAuthAccessToken::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    PluginOAuthAccessToken token;
    const QList<QString> scopes = r.required<QList<QString>>(u"scopes");
    token.scopes = QSet<QString>(scopes.begin(), scopes.end());
    token.tokenType = r.required<QString>(u"tokenType");
    token.value = r.required<QString>(u"value");
    token.refreshToken = r.optional<QString>(u"refreshToken");
    token.expiresAt = r.optional<QDateTime>(u"expiresAt");
    token.clientID = r.optional<QString>(u"clientID");
    if (const auto server = r.optional<QString>(u"authorizationServer")) {
        const QUrl url(*server, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            r.fail(u"authorizationServer", QStringLiteral("not a URL"));
        else
            token.authorizationServer = url;
    }
    return r.result(std::move(token));
}

QJsonValue PluginOAuthAccessToken::toJSON() const
{
    QList<QString> sortedScopes(scopes.begin(), scopes.end());
    std::sort(sortedScopes.begin(), sortedScopes.end());
    JSONObjectWriter w;
    w.set(u"scopes", sortedScopes);
    w.set(u"tokenType", tokenType);
    w.set(u"value", value);
    w.setOptional(u"refreshToken", refreshToken);
    w.setOptional(u"expiresAt", expiresAt);
    w.setOptional(u"clientID", clientID);
    if (authorizationServer)
        w.set(u"authorizationServer", authorizationServer->toString(QUrl::FullyEncoded));
    return w;
}

} // namespace qv
