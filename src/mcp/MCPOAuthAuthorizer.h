#pragma once

#include "MCPOAuth.h"
#include "MCPStreamableHTTPTransport.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace qv {

// Where an authoriser keeps its tokens between runs. Called on the authoriser's thread.
class MCPOAuthTokenStorage {
public:
    virtual ~MCPOAuthTokenStorage() = default;
    virtual std::optional<MCPOAuthTokens> load() = 0;
    virtual void save(const MCPOAuthTokens& tokens) = 0;
    virtual void clear() = 0;
};

// Opens the authorisation page for the user and answers with the URL the browser came
// back to (or why there is none).
using MCPOAuthDelegate = std::function<void(const QUrl& authorizationURL,
                                            std::function<void(Expected<QUrl, MCPClientError>)> done)>;

// Picks the scope to ask for (empty asks for none): from the server's challenge, its
// protected-resource metadata (absent for a server that has none) and its authorisation
// server's metadata. A refusal stops the sign-in before the browser opens, with its sentence.
using MCPOAuthScopeSelector = std::function<Expected<QString, QString>(const std::optional<MCPAuthChallenge>& challenge,
                                                                      const MCPProtectedResourceMetadata* resource,
                                                                      const MCPAuthorizationServerMetadata& server)>;
// The challenge's scope, else every scope the resource lists.
QString defaultMCPScopeSelector(const std::optional<MCPAuthChallenge>& challenge,
                                const MCPProtectedResourceMetadata* resource, const MCPAuthorizationServerMetadata& server);

struct MCPOAuthConfiguration {
    QUrl endpoint; // the MCP server the tokens are for
    QString clientName = QStringLiteral("Quorvantel One");
    // The public client's id; empty registers one (RFC 7591) when signing in.
    QString clientID;
    std::optional<QUrl> redirectURI; // needed to sign in
    MCPOAuthDelegate delegate; // without one the authoriser only uses and refreshes tokens
    std::shared_ptr<MCPOAuthTokenStorage> storage;
    MCPOAuthScopeSelector scopeSelector = defaultMCPScopeSelector;
    // A token this close to its expiry is refreshed before it is sent.
    std::chrono::seconds refreshWindow{60};
    // Tests only: plain HTTP to this computer counts as secure.
    bool allowLoopbackHTTP = false;
    std::chrono::milliseconds requestTimeout{45'000};
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
};

// The OAuth side of an HTTP MCP server: finds the server's authorisation server through
// its challenge or well-known metadata (the issuer checked), registers a client when it has
// none, signs in by the authorisation-code flow with PKCE S256 and the resource parameter,
// keeps the tokens in its storage and refreshes them inside the refresh window or after a
// 401. Every endpoint must be https. Tokens are never logged.
class MCPOAuthAuthorizer : public MCPHTTPAuthorizer {
public:
    MCPOAuthAuthorizer(std::shared_ptr<MCPHTTPClient> http, MCPOAuthConfiguration configuration);
    ~MCPOAuthAuthorizer() override;

    void authorization(QObject* context, std::function<void(Expected<QByteArray, MCPClientError>)> done) override;
    void handleUnauthorized(const QByteArray& challenge, QObject* context,
                            std::function<void(std::optional<MCPClientError>)> done) override;

private:
    using Step = std::function<void(std::optional<MCPClientError>)>;
    struct Discovery;

    void discover(const std::optional<MCPAuthChallenge>& challenge, Step done);
    void discoverResource(QList<QUrl> candidates, std::function<void(std::optional<MCPProtectedResourceMetadata>, std::optional<MCPClientError>)> done);
    void discoverServer(QList<QUrl> candidates, const QString& issuer, Step done);
    void signIn(const std::optional<MCPAuthChallenge>& challenge, Step done);
    void authorize(const std::optional<MCPAuthChallenge>& challenge, Step done);
    void exchangeCode(const QString& code, const QString& verifier, Step done);
    void refresh(Step done);
    void register_(Step done);
    void requestTokens(QList<QPair<QString, QString>> form, const QString& previousRefresh, Step done);
    void runExclusive(std::function<void(Step)> flow, Step done);
    std::optional<MCPClientError> insecure(const QUrl& url) const;
    QString resourceParameter() const;
    void fetch(MCPHTTPRequest request, std::function<void(std::optional<MCPHTTPResponse>, QString)> done);

    std::shared_ptr<MCPHTTPClient> m_http;
    MCPOAuthConfiguration m_configuration;
    std::unique_ptr<QObject> m_context; // callbacks end with the authoriser
    std::unique_ptr<Discovery> m_discovery;
    QString m_clientID;
    bool m_flowRunning = false;
    QList<std::pair<std::function<void(Step)>, Step>> m_queued;
};

} // namespace qv
