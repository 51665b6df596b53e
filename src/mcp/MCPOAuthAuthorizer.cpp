#include "MCPOAuthAuthorizer.h"

#include "base/SecureRandom.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

namespace qv {

namespace {

QString str(const char* text) { return QString::fromLatin1(text); }

MCPClientError authError(const QString& message) { return {MCPClientError::Kind::unauthorized, message, 0}; }

constexpr qsizetype kMaximumAnswerBytes = 1024 * 1024;

QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QByteArray formEncoded(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

std::optional<QString> randomURLSafe()
{
    const auto bytes = secureRandomBytes(32);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The metadata's resource must name the server we talk to: same origin, and the endpoint
// at or below the resource's path.
bool resourceCovers(const QString& resource, const QUrl& endpoint)
{
    const QUrl url(resource, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != endpoint.scheme() || url.host() != endpoint.host()
        || url.port(url.scheme() == QLatin1String("https") ? 443 : 80) != endpoint.port(endpoint.scheme() == QLatin1String("https") ? 443 : 80))
        return false;
    const QString base = withoutTrailingSlash(url.path());
    const QString path = endpoint.path();
    return base.isEmpty() || path == base || path.startsWith(base + u'/');
}

QString tokenEndpointRefusal(const MCPHTTPResponse& response)
{
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    const QString code = body.value(str("error")).toString();
    if (code.isEmpty())
        return str("The authorisation server refused the token request (HTTP %1).").arg(response.status);
    return str("The authorisation server refused the token request (%1).").arg(code);
}

MCPHTTPRequest metadataRequest(const QUrl& url)
{
    MCPHTTPRequest request;
    request.method = "GET";
    request.url = url.toString(QUrl::FullyEncoded);
    request.setHeader("Accept", "application/json");
    return request;
}

} // namespace

QString defaultMCPScopeSelector(const std::optional<MCPAuthChallenge>& challenge,
                                const MCPProtectedResourceMetadata* resource, const MCPAuthorizationServerMetadata&)
{
    if (challenge && !challenge->parameter(str("scope")).isEmpty())
        return challenge->parameter(str("scope"));
    if (resource)
        return resource->scopesSupported.join(u' ');
    return {};
}

struct MCPOAuthAuthorizer::Discovery {
    std::optional<MCPProtectedResourceMetadata> resource;
    QString resourceMetadataURL; // where `resource` came from
    std::optional<MCPAuthorizationServerMetadata> server;
};

MCPOAuthAuthorizer::MCPOAuthAuthorizer(std::shared_ptr<MCPHTTPClient> http, MCPOAuthConfiguration configuration)
    : m_http(std::move(http)),
      m_configuration(std::move(configuration)),
      m_context(std::make_unique<QObject>()),
      m_discovery(std::make_unique<Discovery>()),
      m_clientID(m_configuration.clientID)
{
}

MCPOAuthAuthorizer::~MCPOAuthAuthorizer() = default;

std::optional<MCPClientError> MCPOAuthAuthorizer::insecure(const QUrl& url) const
{
    if (url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host();
    if (m_configuration.allowLoopbackHTTP && url.scheme() == QLatin1String("http")
        && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1")))
        return std::nullopt;
    return MCPClientError{MCPClientError::Kind::protocol,
                          str("Quorvantel signs in over HTTPS only; %1 is not an HTTPS address.").arg(url.toDisplayString()), 0};
}

QString MCPOAuthAuthorizer::resourceParameter() const
{
    if (m_discovery->resource)
        return m_discovery->resource->resource;
    QUrl canonical = m_configuration.endpoint.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    return canonical.toString(QUrl::FullyEncoded);
}

void MCPOAuthAuthorizer::fetch(MCPHTTPRequest request, std::function<void(std::optional<MCPHTTPResponse>, QString)> done)
{
    fetchMCPHTTP(*m_http, std::move(request), m_context.get(), kMaximumAnswerBytes, int(m_configuration.requestTimeout.count()),
                 std::move(done));
}

void MCPOAuthAuthorizer::runExclusive(std::function<void(Step)> flow, Step done)
{
    if (m_flowRunning) {
        m_queued.append({std::move(flow), std::move(done)});
        return;
    }
    m_flowRunning = true;
    flow([this, done = std::move(done)](std::optional<MCPClientError> error) {
        m_flowRunning = false;
        if (!m_queued.isEmpty()) {
            auto [next, nextDone] = m_queued.takeFirst();
            runExclusive(std::move(next), std::move(nextDone));
        }
        done(error);
    });
}

void MCPOAuthAuthorizer::authorization(QObject*, std::function<void(Expected<QByteArray, MCPClientError>)> done)
{
    const auto header = [this]() -> QByteArray {
        const auto tokens = m_configuration.storage ? m_configuration.storage->load() : std::nullopt;
        return tokens && !tokens->accessToken.isEmpty() ? "Bearer " + tokens->accessToken.toUtf8() : QByteArray();
    };
    const auto tokens = m_configuration.storage ? m_configuration.storage->load() : std::nullopt;
    const bool expiring = tokens && tokens->expiresAt
        && m_configuration.clock().secsTo(*tokens->expiresAt) <= m_configuration.refreshWindow.count();
    if (!expiring || tokens->refreshToken.isEmpty())
        return done(header());
    const QString stale = tokens->accessToken;
    runExclusive(
        [this, stale](Step finished) {
            // Another request may have refreshed it while this one waited.
            const auto now = m_configuration.storage->load();
            if (now && now->accessToken != stale)
                return finished(std::nullopt);
            refresh(finished);
        },
        // A failed refresh still sends the old token; the server's 401 decides what follows.
        [done, header](std::optional<MCPClientError>) { done(header()); });
}

void MCPOAuthAuthorizer::handleUnauthorized(const QByteArray& header, QObject*, std::function<void(std::optional<MCPClientError>)> done)
{
    const std::optional<MCPAuthChallenge> challenge = findMCPBearerChallenge(header);
    const auto before = m_configuration.storage ? m_configuration.storage->load() : std::nullopt;
    const QString refused = before ? before->accessToken : QString();
    runExclusive(
        [this, challenge, refused](Step finished) {
            const auto tokens = m_configuration.storage ? m_configuration.storage->load() : std::nullopt;
            if (tokens && !tokens->accessToken.isEmpty() && tokens->accessToken != refused)
                return finished(std::nullopt); // renewed by another request meanwhile
            const bool needsScope = challenge && challenge->parameter(str("error")) == QLatin1String("insufficient_scope");
            if (tokens && !tokens->refreshToken.isEmpty() && !needsScope) {
                return refresh([this, challenge, finished](std::optional<MCPClientError> error) {
                    if (!error)
                        return finished(std::nullopt);
                    signIn(challenge, finished);
                });
            }
            signIn(challenge, finished);
        },
        std::move(done));
}

void MCPOAuthAuthorizer::signIn(const std::optional<MCPAuthChallenge>& challenge, Step done)
{
    if (!m_configuration.delegate || !m_configuration.redirectURI)
        return done(authError(str("The MCP server needs you to sign in again.")));
    discover(challenge, [this, challenge, done](std::optional<MCPClientError> error) {
        if (error)
            return done(error);
        register_([this, challenge, done](std::optional<MCPClientError> error) {
            if (error)
                return done(error);
            authorize(challenge, done);
        });
    });
}

void MCPOAuthAuthorizer::discover(const std::optional<MCPAuthChallenge>& challenge, Step done)
{
    const QString pointed = challenge ? challenge->parameter(str("resource_metadata")) : QString();
    if (m_discovery->server && (pointed.isEmpty() || pointed == m_discovery->resourceMetadataURL))
        return done(std::nullopt);
    QList<QUrl> candidates;
    if (!pointed.isEmpty()) {
        const QUrl url(pointed, QUrl::StrictMode);
        if (const auto refused = insecure(url))
            return done(refused);
        candidates.append(url);
    }
    for (const QUrl& url : mcpProtectedResourceMetadataURLs(m_configuration.endpoint)) {
        if (!candidates.contains(url))
            candidates.append(url);
    }
    discoverResource(candidates, [this, done](std::optional<MCPProtectedResourceMetadata> resource,
                                              std::optional<MCPClientError> error) {
        if (error)
            return done(error);
        m_discovery->resource = resource;
        // A server without resource metadata is its own authorisation server.
        QString issuer;
        if (resource) {
            issuer = resource->authorizationServers.first();
        } else {
            QUrl origin;
            origin.setScheme(m_configuration.endpoint.scheme());
            origin.setAuthority(m_configuration.endpoint.authority());
            issuer = origin.toString();
        }
        const QUrl issuerURL(issuer, QUrl::StrictMode);
        if (const auto refused = insecure(issuerURL))
            return done(refused);
        discoverServer(mcpAuthorizationServerMetadataURLs(issuerURL), issuer, done);
    });
}

void MCPOAuthAuthorizer::discoverResource(
    QList<QUrl> candidates, std::function<void(std::optional<MCPProtectedResourceMetadata>, std::optional<MCPClientError>)> done)
{
    if (candidates.isEmpty())
        return done(std::nullopt, std::nullopt);
    const QUrl url = candidates.takeFirst();
    if (const auto refused = insecure(url))
        return done(std::nullopt, refused);
    fetch(metadataRequest(url), [this, url, candidates, done](std::optional<MCPHTTPResponse> response, QString) {
        if (!response || response->status != 200)
            return discoverResource(candidates, done);
        auto metadata = MCPProtectedResourceMetadata::fromJson(response->body);
        if (!metadata)
            return done(std::nullopt, authError(metadata.error()));
        if (!resourceCovers(metadata->resource, m_configuration.endpoint))
            return done(std::nullopt, authError(str("The MCP server's resource metadata is for another resource.")));
        m_discovery->resourceMetadataURL = url.toString();
        done(std::move(*metadata), std::nullopt);
    });
}

void MCPOAuthAuthorizer::discoverServer(QList<QUrl> candidates, const QString& issuer, Step done)
{
    if (candidates.isEmpty())
        return done(authError(str("Could not find the metadata of the MCP server's authorisation server.")));
    const QUrl url = candidates.takeFirst();
    fetch(metadataRequest(url), [this, candidates, issuer, done](std::optional<MCPHTTPResponse> response, QString) {
        if (!response || response->status != 200)
            return discoverServer(candidates, issuer, done);
        auto metadata = MCPAuthorizationServerMetadata::fromJson(response->body);
        if (!metadata)
            return done(authError(metadata.error()));
        // RFC 8414 §3.3: metadata naming another issuer may be an impostor's.
        if (withoutTrailingSlash(metadata->issuer) != withoutTrailingSlash(issuer))
            return done(authError(str("The authorisation server's metadata names another issuer (%1 instead of %2).")
                                      .arg(metadata->issuer, issuer)));
        for (const QUrl& endpoint : {metadata->authorizationEndpoint, metadata->tokenEndpoint,
                                     metadata->registrationEndpoint.value_or(metadata->tokenEndpoint)}) {
            if (const auto refused = insecure(endpoint))
                return done(refused);
        }
        m_discovery->server = std::move(*metadata);
        done(std::nullopt);
    });
}

void MCPOAuthAuthorizer::register_(Step done)
{
    if (!m_clientID.isEmpty())
        return done(std::nullopt);
    const MCPAuthorizationServerMetadata& server = *m_discovery->server;
    if (!server.registrationEndpoint)
        return done(authError(str("The authorisation server registers no clients, and Quorvantel has no client id for it.")));
    const QJsonObject registration{
        {str("client_name"), m_configuration.clientName},
        {str("redirect_uris"), QJsonArray{m_configuration.redirectURI->toString()}},
        {str("grant_types"), QJsonArray{str("authorization_code"), str("refresh_token")}},
        {str("response_types"), QJsonArray{str("code")}},
        {str("token_endpoint_auth_method"), str("none")},
    };
    MCPHTTPRequest request;
    request.url = server.registrationEndpoint->toString(QUrl::FullyEncoded);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", "application/json");
    request.body = QJsonDocument(registration).toJson(QJsonDocument::Compact);
    fetch(std::move(request), [this, done](std::optional<MCPHTTPResponse> response, QString failure) {
        if (!response)
            return done(authError(str("Could not register with the authorisation server: %1").arg(failure)));
        if (response->status != 200 && response->status != 201)
            return done(authError(str("The authorisation server refused to register Quorvantel (HTTP %1).").arg(response->status)));
        const QJsonValue id = QJsonDocument::fromJson(response->body).object().value(str("client_id"));
        if (!id.isString() || id.toString().isEmpty())
            return done(authError(str("The authorisation server's registration answer carries no client id.")));
        m_clientID = id.toString();
        done(std::nullopt);
    });
}

void MCPOAuthAuthorizer::authorize(const std::optional<MCPAuthChallenge>& challenge, Step done)
{
    const MCPAuthorizationServerMetadata& server = *m_discovery->server;
    if (!server.codeChallengeMethods.contains(QLatin1String("S256")))
        return done(authError(str("The authorisation server does not offer PKCE with S256, so Quorvantel will not sign in to it.")));
    const auto verifier = randomURLSafe();
    const auto state = randomURLSafe();
    if (!verifier || !state)
        return done(authError(str("Quorvantel could not make the secrets of a sign-in.")));
    const Expected<QString, QString> chosen = m_configuration.scopeSelector
        ? m_configuration.scopeSelector(challenge, m_discovery->resource ? &*m_discovery->resource : nullptr, server)
        : Expected<QString, QString>(QString());
    if (!chosen)
        return done(authError(chosen.error()));
    const QString scope = *chosen;
    QList<QPair<QString, QString>> fields{{str("response_type"), str("code")},
                                          {str("client_id"), m_clientID},
                                          {str("redirect_uri"), m_configuration.redirectURI->toString()},
                                          {str("code_challenge"), mcpPKCEChallenge(*verifier)},
                                          {str("code_challenge_method"), str("S256")},
                                          {str("state"), *state},
                                          {str("resource"), resourceParameter()}};
    if (!scope.isEmpty())
        fields.append({str("scope"), scope});
    QUrl url = server.authorizationEndpoint;
    const QString existing = url.query(QUrl::FullyEncoded);
    url.setQuery((existing.isEmpty() ? QString() : existing + u'&') + QString::fromLatin1(formEncoded(fields)), QUrl::StrictMode);

    QPointer<QObject> alive = m_context.get();
    const QString issuer = server.issuer;
    m_configuration.delegate(url, [this, alive, state = *state, verifier = *verifier, issuer, done](Expected<QUrl, MCPClientError> back) {
        if (!alive)
            return;
        if (!back)
            return done(back.error());
        const QUrlQuery query(*back);
        const QString returnedState = query.queryItemValue(str("state"), QUrl::FullyDecoded);
        if (!mcpConstantTimeEquals(returnedState.toUtf8(), state.toUtf8()))
            return done(authError(str("The sign-in answer does not belong to this sign-in: its state does not match.")));
        if (query.hasQueryItem(str("iss")) && withoutTrailingSlash(query.queryItemValue(str("iss"), QUrl::FullyDecoded)) != withoutTrailingSlash(issuer))
            return done(authError(str("The sign-in answer came from another authorisation server.")));
        if (query.hasQueryItem(str("error")))
            return done(authError(str("The authorisation server refused the sign-in (%1).").arg(query.queryItemValue(str("error"), QUrl::FullyDecoded))));
        const QString code = query.queryItemValue(str("code"), QUrl::FullyDecoded);
        if (code.isEmpty())
            return done(authError(str("The sign-in answer carries no authorisation code.")));
        exchangeCode(code, verifier, done);
    });
}

void MCPOAuthAuthorizer::exchangeCode(const QString& code, const QString& verifier, Step done)
{
    requestTokens({{str("grant_type"), str("authorization_code")},
                   {str("code"), code},
                   {str("redirect_uri"), m_configuration.redirectURI->toString()},
                   {str("client_id"), m_clientID},
                   {str("code_verifier"), verifier},
                   {str("resource"), resourceParameter()}},
                  {}, std::move(done));
}

void MCPOAuthAuthorizer::refresh(Step done)
{
    const auto tokens = m_configuration.storage ? m_configuration.storage->load() : std::nullopt;
    if (!tokens || tokens->refreshToken.isEmpty())
        return done(authError(str("There is no token to refresh.")));
    if (m_clientID.isEmpty())
        m_clientID = tokens->clientID;
    const QString refreshToken = tokens->refreshToken;
    discover(std::nullopt, [this, refreshToken, done](std::optional<MCPClientError> error) {
        if (error)
            return done(error);
        requestTokens({{str("grant_type"), str("refresh_token")},
                       {str("refresh_token"), refreshToken},
                       {str("client_id"), m_clientID},
                       {str("resource"), resourceParameter()}},
                      refreshToken, done);
    });
}

void MCPOAuthAuthorizer::requestTokens(QList<QPair<QString, QString>> form, const QString& previousRefresh, Step done)
{
    MCPHTTPRequest request;
    request.url = m_discovery->server->tokenEndpoint.toString(QUrl::FullyEncoded);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setHeader("Accept", "application/json");
    request.body = formEncoded(form);
    fetch(std::move(request), [this, previousRefresh, done](std::optional<MCPHTTPResponse> response, QString failure) {
        if (!response)
            return done(authError(str("Could not reach the authorisation server: %1").arg(failure)));
        if (response->status < 200 || response->status > 299)
            return done(authError(tokenEndpointRefusal(*response)));
        auto tokens = parseMCPTokenResponse(response->body, m_configuration.clock());
        if (!tokens)
            return done(authError(tokens.error()));
        tokens->clientID = m_clientID;
        if (tokens->refreshToken.isEmpty())
            tokens->refreshToken = previousRefresh; // a refresh that hands out no new one keeps the old
        if (m_configuration.storage)
            m_configuration.storage->save(*tokens);
        done(std::nullopt);
    });
}

} // namespace qv
