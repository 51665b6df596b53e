#include "MCPOAuth.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace qv {

namespace {

QString str(const char* text) { return QString::fromLatin1(text); }

// tchar of RFC 9110 §5.6.2.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken68Char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || QByteArrayView("-._~+/").contains(c);
}

class ChallengeReader {
public:
    explicit ChallengeReader(QByteArrayView text) : m_text(text) {}

    QList<MCPAuthChallenge> read()
    {
        QList<MCPAuthChallenge> challenges;
        while (true) {
            skipSeparators();
            if (atEnd())
                break;
            const QByteArray scheme = token();
            if (scheme.isEmpty())
                break; // unreadable: stop rather than guess
            MCPAuthChallenge challenge;
            challenge.scheme = QString::fromLatin1(scheme);
            if (!readParameters(challenge))
                break;
            challenges.append(challenge);
        }
        return challenges;
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }
    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t'))
            ++m_at;
    }
    void skipSeparators()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == ','))
            ++m_at;
    }
    QByteArray token()
    {
        const qsizetype start = m_at;
        while (!atEnd() && isTokenChar(peek()))
            ++m_at;
        return m_text.sliced(start, m_at - start).toByteArray();
    }
    std::optional<QByteArray> quoted()
    {
        ++m_at; // the opening quote
        QByteArray value;
        while (!atEnd()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return value;
            if (c == '\\') {
                if (atEnd())
                    return std::nullopt;
                value.append(m_text[m_at++]);
            } else {
                value.append(c);
            }
        }
        return std::nullopt; // unterminated
    }

    // Reads the challenge's parameters (or token68) up to the next challenge's scheme.
    bool readParameters(MCPAuthChallenge& challenge)
    {
        skipSpace();
        // A token68 is the only thing after the scheme, possibly ending in "=".
        {
            const qsizetype start = m_at;
            while (!atEnd() && isToken68Char(peek()))
                ++m_at;
            const qsizetype end = m_at;
            while (!atEnd() && peek() == '=')
                ++m_at;
            const qsizetype afterEquals = m_at;
            skipSpace();
            // Only a token68 stands alone before the end or the next challenge's comma;
            // "name=value" goes on after its "=".
            if (end > start && (atEnd() || peek() == ',')) {
                challenge.token68 = QString::fromLatin1(m_text.sliced(start, afterEquals - start));
                return true;
            }
            m_at = start;
        }
        bool first = true;
        while (true) {
            skipSeparators();
            if (atEnd())
                return true;
            const qsizetype nameStart = m_at;
            const QByteArray name = token();
            if (name.isEmpty())
                return !first;
            skipSpace();
            if (peek() != '=') {
                // A bare token: the next challenge's scheme.
                m_at = nameStart;
                return true;
            }
            ++m_at;
            skipSpace();
            QByteArray value;
            if (peek() == '"') {
                const auto text = quoted();
                if (!text)
                    return false;
                value = *text;
            } else {
                value = token();
            }
            challenge.parameters.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
            first = false;
            skipSpace();
            if (!atEnd() && peek() != ',')
                return false;
        }
    }

    QByteArrayView m_text;
    qsizetype m_at = 0;
};

QStringList stringList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isString())
            list.append(element.toString());
    }
    return list;
}

Expected<QJsonObject, QString> objectOf(const QByteArray& json, const char* what)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return unexpected(str("The %1 is not a JSON object.").arg(QLatin1String(what)));
    return document.object();
}

std::optional<QUrl> absoluteURL(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString pathWithoutTrailingSlash(const QUrl& url)
{
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QUrl withPath(const QUrl& base, const QString& path)
{
    QUrl url;
    url.setScheme(base.scheme());
    url.setAuthority(base.authority());
    url.setPath(path, QUrl::StrictMode);
    return url;
}

} // namespace

QList<MCPAuthChallenge> parseMCPAuthChallenges(QByteArrayView header) { return ChallengeReader(header).read(); }

std::optional<MCPAuthChallenge> findMCPBearerChallenge(QByteArrayView header)
{
    for (const MCPAuthChallenge& challenge : parseMCPAuthChallenges(header)) {
        if (challenge.scheme.compare(QLatin1String("Bearer"), Qt::CaseInsensitive) == 0)
            return challenge;
    }
    return std::nullopt;
}

Expected<MCPProtectedResourceMetadata, QString> MCPProtectedResourceMetadata::fromJson(const QByteArray& json)
{
    const auto object = objectOf(json, "protected-resource metadata");
    if (!object)
        return unexpected(object.error());
    MCPProtectedResourceMetadata metadata;
    if (!object->value(str("resource")).isString())
        return unexpected(str("The protected-resource metadata names no resource."));
    metadata.resource = object->value(str("resource")).toString();
    for (const QJsonValue& server : object->value(str("authorization_servers")).toArray()) {
        if (!absoluteURL(server))
            return unexpected(str("The protected-resource metadata names an authorisation server that is not a URL."));
        metadata.authorizationServers.append(server.toString());
    }
    if (metadata.authorizationServers.isEmpty())
        return unexpected(str("The protected-resource metadata names no authorisation server."));
    metadata.scopesSupported = stringList(object->value(str("scopes_supported")));
    return metadata;
}

Expected<MCPAuthorizationServerMetadata, QString> MCPAuthorizationServerMetadata::fromJson(const QByteArray& json)
{
    const auto object = objectOf(json, "authorisation-server metadata");
    if (!object)
        return unexpected(object.error());
    MCPAuthorizationServerMetadata metadata;
    if (!object->value(str("issuer")).isString())
        return unexpected(str("The authorisation-server metadata names no issuer."));
    metadata.issuer = object->value(str("issuer")).toString();
    const auto authorization = absoluteURL(object->value(str("authorization_endpoint")));
    const auto token = absoluteURL(object->value(str("token_endpoint")));
    if (!authorization || !token)
        return unexpected(str("The authorisation-server metadata lacks its authorisation or token endpoint."));
    metadata.authorizationEndpoint = *authorization;
    metadata.tokenEndpoint = *token;
    if (object->contains(str("registration_endpoint"))) {
        metadata.registrationEndpoint = absoluteURL(object->value(str("registration_endpoint")));
        if (!metadata.registrationEndpoint)
            return unexpected(str("The authorisation-server metadata has a registration endpoint that is not a URL."));
    }
    metadata.codeChallengeMethods = stringList(object->value(str("code_challenge_methods_supported")));
    metadata.scopesSupported = stringList(object->value(str("scopes_supported")));
    return metadata;
}

QJsonObject MCPOAuthTokens::toJson() const
{
    QJsonObject out{{str("access_token"), accessToken}, {str("token_type"), tokenType}, {str("client_id"), clientID}};
    if (!refreshToken.isEmpty())
        out.insert(str("refresh_token"), refreshToken);
    if (expiresAt)
        out.insert(str("expires_at"), expiresAt->toMSecsSinceEpoch());
    if (!scope.isEmpty())
        out.insert(str("scope"), scope);
    return out;
}

std::optional<MCPOAuthTokens> MCPOAuthTokens::fromJson(const QJsonObject& json)
{
    if (!json.value(str("access_token")).isString())
        return std::nullopt;
    MCPOAuthTokens tokens;
    tokens.accessToken = json.value(str("access_token")).toString();
    tokens.tokenType = json.value(str("token_type")).toString(str("Bearer"));
    tokens.refreshToken = json.value(str("refresh_token")).toString();
    tokens.clientID = json.value(str("client_id")).toString();
    tokens.scope = json.value(str("scope")).toString();
    if (json.value(str("expires_at")).isDouble())
        tokens.expiresAt = QDateTime::fromMSecsSinceEpoch(qint64(json.value(str("expires_at")).toDouble()), Qt::UTC);
    return tokens;
}

Expected<MCPOAuthTokens, QString> parseMCPTokenResponse(const QByteArray& json, const QDateTime& now)
{
    const auto object = objectOf(json, "authorisation server's token answer");
    if (!object)
        return unexpected(object.error());
    const QJsonValue access = object->value(str("access_token"));
    if (!access.isString() || access.toString().isEmpty())
        return unexpected(str("The authorisation server's token answer carries no access token."));
    const QString type = object->value(str("token_type")).toString();
    if (type.compare(QLatin1String("Bearer"), Qt::CaseInsensitive) != 0)
        return unexpected(str("The authorisation server issued a token that is not a bearer token."));
    MCPOAuthTokens tokens;
    tokens.accessToken = access.toString();
    tokens.refreshToken = object->value(str("refresh_token")).toString();
    tokens.scope = object->value(str("scope")).toString();
    const QJsonValue expiresIn = object->value(str("expires_in"));
    if (expiresIn.isDouble() && expiresIn.toDouble() >= 0 && expiresIn.toDouble() < 1e9)
        tokens.expiresAt = now.addSecs(qint64(expiresIn.toDouble()));
    return tokens;
}

QList<QUrl> mcpProtectedResourceMetadataURLs(const QUrl& endpoint)
{
    const QString path = pathWithoutTrailingSlash(endpoint);
    QList<QUrl> urls;
    if (!path.isEmpty())
        urls.append(withPath(endpoint, QStringLiteral("/.well-known/oauth-protected-resource") + path));
    urls.append(withPath(endpoint, QStringLiteral("/.well-known/oauth-protected-resource")));
    return urls;
}

QList<QUrl> mcpAuthorizationServerMetadataURLs(const QUrl& issuer)
{
    const QString path = pathWithoutTrailingSlash(issuer);
    if (path.isEmpty())
        return {withPath(issuer, QStringLiteral("/.well-known/oauth-authorization-server")),
                withPath(issuer, QStringLiteral("/.well-known/openid-configuration"))};
    return {withPath(issuer, QStringLiteral("/.well-known/oauth-authorization-server") + path),
            withPath(issuer, QStringLiteral("/.well-known/openid-configuration") + path),
            withPath(issuer, path + QStringLiteral("/.well-known/openid-configuration"))};
}

QString mcpPKCEChallenge(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool mcpConstantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const qsizetype length = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace qv
