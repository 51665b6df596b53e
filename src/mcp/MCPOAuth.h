#pragma once

#include "base/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace qv {

// One challenge of a WWW-Authenticate header: its scheme and parameters (names lower-cased,
// quoted values unescaped), or a token68.
struct MCPAuthChallenge {
    QString scheme;
    QMap<QString, QString> parameters;
    QString token68;

    QString parameter(const QString& name) const { return parameters.value(name.toLower()); }
};

// Reads a WWW-Authenticate value of one or more challenges by the HTTP authentication
// rules; what cannot be read ends the list rather than guessing.
QList<MCPAuthChallenge> parseMCPAuthChallenges(QByteArrayView header);
// The Bearer challenge of a header, if it has one.
std::optional<MCPAuthChallenge> findMCPBearerChallenge(QByteArrayView header);

// Protected-resource metadata (RFC 9728).
struct MCPProtectedResourceMetadata {
    QString resource;
    QStringList authorizationServers;
    QStringList scopesSupported;

    static Expected<MCPProtectedResourceMetadata, QString> fromJson(const QByteArray& json);
};

// Authorisation-server metadata (RFC 8414, or an OpenID provider's configuration).
struct MCPAuthorizationServerMetadata {
    QString issuer;
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
    std::optional<QUrl> registrationEndpoint;
    QStringList codeChallengeMethods;
    QStringList scopesSupported;

    static Expected<MCPAuthorizationServerMetadata, QString> fromJson(const QByteArray& json);
};

// What the token endpoint hands out, as it is kept between runs.
struct MCPOAuthTokens {
    QString accessToken;
    QString tokenType = QStringLiteral("Bearer");
    QString refreshToken;
    std::optional<QDateTime> expiresAt;
    QString scope;
    QString clientID; // the client these tokens were issued to

    QJsonObject toJson() const;
    static std::optional<MCPOAuthTokens> fromJson(const QJsonObject& json);
    bool operator==(const MCPOAuthTokens&) const = default;
};

// Reads a token endpoint's answer (RFC 6749 §5.1); `now` dates expires_in.
Expected<MCPOAuthTokens, QString> parseMCPTokenResponse(const QByteArray& json, const QDateTime& now);

// Where to look for metadata, in order. Protected-resource metadata of an MCP endpoint: the
// path-aware well-known URL, then the root one. Authorisation-server metadata of an issuer:
// OAuth's well-known URLs, then OpenID discovery's.
QList<QUrl> mcpProtectedResourceMetadataURLs(const QUrl& endpoint);
QList<QUrl> mcpAuthorizationServerMetadataURLs(const QUrl& issuer);

// PKCE (RFC 7636): the challenge of a verifier by S256.
QString mcpPKCEChallenge(const QString& verifier);

// Compares without letting the time taken tell how much of the two matched.
bool mcpConstantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace qv
