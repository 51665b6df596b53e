#pragma once

#include "PluginGatewayTime.h"
#include "net/PluginHTTPResponder.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace qv {

// Which of a session's two MCP servers a request is for: "/mcp" or "/agent".
enum class PluginGatewayEndpoint { plugins, agent };

// What the front needs of the gateway's live sessions, each stored under the SHA-256 digest
// of its bearer token. Called on the gateway's thread.
class PluginGatewaySessionDirectory {
public:
    virtual ~PluginGatewaySessionDirectory() = default;
    // When the session under `tokenDigest` expires; nothing when there is no such session.
    virtual std::optional<QDateTime> sessionExpiry(const QString& tokenDigest) const = 0;
    // Hands an admitted request to that session, which answers through `respond`.
    virtual void serve(const QString& tokenDigest, PluginGatewayEndpoint endpoint, PluginHTTPRequest request,
                       PluginHTTPResponder respond) = 0;
};

// The gateway's wire face on its loopback port. Each request passes, in order:
//   1. the exact path "/mcp" or "/agent" (no query, no trailing slash), else 404;
//   2. the loopback Host/Origin rule against the listener's port, else 403, so that a web
//      page cannot reach the gateway by DNS rebinding;
//   3. the method "POST", else 405 with "Allow: POST" (there is no event stream to GET and
//      no session to DELETE);
//   4. a JSON Content-Type, a bearer token, a session under the token's digest, and that
//      session not yet expired, else 401 with "WWW-Authenticate: Bearer" and one text for
//      all of them, so a caller learns nothing about which tokens exist;
//   5. the session, which answers.
// Nothing before step 5 changes any session.
class PluginGatewayHTTPFront {
public:
    struct Admission {
        QString tokenDigest;
        PluginGatewayEndpoint endpoint;
    };

    PluginGatewayHTTPFront(PluginGatewaySessionDirectory& sessions, PluginGatewayTime time);

    // Answers `request`, which arrived on the listener at `port` (0 when there is none).
    void handle(PluginHTTPRequest request, PluginHTTPResponder respond, quint16 port) const;

    // Steps 1 to 4 up to the bearer token: the refusal, or whom to ask for the session.
    static std::variant<PluginHTTPResponse, Admission> admit(const PluginHTTPRequest& request, quint16 port);
    // The token after "Bearer " (the word in any case, then exactly one space), as sent.
    static std::optional<QString> bearerToken(const PluginHTTPRequest& request);
    // The SHA-256 of the token's UTF-8 bytes as 64 lower-case hexadecimal digits.
    static QString tokenDigest(const QString& token);
    // The 401 of every refusal that concerns the token or its session.
    static PluginHTTPResponse unauthorized();

private:
    PluginGatewaySessionDirectory& m_sessions;
    PluginGatewayTime m_time;
};

} // namespace qv
