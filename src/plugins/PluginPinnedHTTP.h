#pragma once

#include "base/Expected.h"
#include "plugins/PluginGatewayError.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// The rule every HTTP request of plugin code obeys: HTTPS only (plain HTTP only to this
// computer, on the plugin's own port, when the plugin allows it), only to the hosts the
// plugin declares and, when it declares prefixes, only below them.
namespace PluginPinnedHTTP {

// The private header that carries a request's policy to the pinned client when the code
// that builds the request cannot hand it a policy (the MCP client inside a relayed server).
// It is removed before the request leaves the machine.
inline constexpr const char* kMarkerHeader = "X-Quorvantel-Pinned-HTTP";
// The marker of a policy that could not be encoded; always refused.
inline constexpr const char* kInvalidMarker = "invalid";

inline const QString kHTTPSRequiredText = QStringLiteral("Plugin requests must use HTTPS.");
inline const QString kUnexpectedHostText = QStringLiteral("Quorvantel refused a plugin request to an unexpected host.");
inline const QString kUnexpectedPathText = QStringLiteral("Quorvantel refused a plugin request to an unexpected path.");

// What one request and its redirects may reach. As JSON:
//   {"allowedHosts": [...], "allowedPrefixes": [...], "allowLoopbackHTTP": false}
// with an optional "loopbackPort": the one port a loopback host may be reached on (the
// port of the plugin's configured local endpoint).
struct Policy {
    QStringList allowedHosts;
    QStringList allowedPrefixes;
    bool allowLoopbackHTTP = false;
    std::optional<int> loopbackPort;

    QSet<QString> hostSet() const { return QSet<QString>(allowedHosts.begin(), allowedHosts.end()); }

    QByteArray toJson() const;
    // All three keys are required with their types; extra keys are ignored. The error
    // names what is wrong.
    static Expected<Policy, QString> fromJson(const QByteArray& json);

    friend bool operator==(const Policy&, const Policy&) = default;
};

// The marker's value: standard Base64 (padded, one line) of the policy's compact JSON.
QByteArray encodeMarker(const Policy& policy);
// The policy a marker carries; "invalid", bad Base64 and a policy that does not decode are
// refused with the reason.
Expected<Policy, QString> decodeMarker(const QByteArray& marker);

// The URL check, on the URL text exactly as the caller wrote it (the prefix test compares
// that text). Answers none when the request may go, else the refusal (`denied`):
//  - the scheme must be https, or http to 127.0.0.1, localhost or ::1 with
//    `allowLoopbackHTTP`;
//  - the host (without case, IDN hosts in their ASCII form) must be an allowed host; a
//    loopback host must be allowed itself and is reached only on `loopbackPort`;
//  - a path with a "." or ".." segment, written plainly or percent-encoded, is refused:
//    the server would resolve it away from the prefix it was checked against;
//  - with prefixes, the text must begin with one of them, compared exactly.
std::optional<PluginGatewayError> validate(const QString& url, const QSet<QString>& allowedHosts,
                                           const QStringList& allowedPrefixes, bool allowLoopbackHTTP,
                                           std::optional<int> loopbackPort = std::nullopt);
inline std::optional<PluginGatewayError> validate(const QString& url, const Policy& policy)
{
    return validate(url, policy.hostSet(), policy.allowedPrefixes, policy.allowLoopbackHTTP, policy.loopbackPort);
}

} // namespace PluginPinnedHTTP

} // namespace qv
