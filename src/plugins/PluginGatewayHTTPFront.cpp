#include "PluginGatewayHTTPFront.h"

#include "PluginGatewayError.h"
#include "SHA256Hex.h"
#include "net/LoopbackRequestCheck.h"

namespace qv {

PluginGatewayHTTPFront::PluginGatewayHTTPFront(PluginGatewaySessionDirectory& sessions, PluginGatewayTime time)
    : m_sessions(sessions), m_time(std::move(time))
{
}

void PluginGatewayHTTPFront::handle(PluginHTTPRequest request, PluginHTTPResponder respond, quint16 port) const
{
    auto admitted = admit(request, port);
    if (auto* refusal = std::get_if<PluginHTTPResponse>(&admitted)) {
        respond(std::move(*refusal));
        return;
    }
    const Admission admission = std::get<Admission>(std::move(admitted));
    const auto expiry = m_sessions.sessionExpiry(admission.tokenDigest);
    // A session is dead from its expiry on, even before the gateway's expiry task removes it.
    if (!expiry || !(*expiry > m_time.now())) {
        respond(unauthorized());
        return;
    }
    m_sessions.serve(admission.tokenDigest, admission.endpoint, std::move(request), std::move(respond));
}

std::variant<PluginHTTPResponse, PluginGatewayHTTPFront::Admission>
PluginGatewayHTTPFront::admit(const PluginHTTPRequest& request, quint16 port)
{
    PluginGatewayEndpoint endpoint;
    if (request.path == u"/mcp")
        endpoint = PluginGatewayEndpoint::plugins;
    else if (request.path == u"/agent")
        endpoint = PluginGatewayEndpoint::agent;
    else
        return PluginHTTPResponse::jsonError(404, QStringLiteral("Not found"));

    if (!loopbackHostAndOriginAllowed(request, port))
        return PluginHTTPResponse::jsonError(403, QStringLiteral("Forbidden"));

    if (request.method != u"POST")
        return PluginHTTPResponse::jsonError(405, QStringLiteral("Method not allowed"),
                                             {{QStringLiteral("Allow"), QStringLiteral("POST")}});

    const auto contentType = request.header(u"content-type");
    if (!contentType || !contentType->contains(u"application/json", Qt::CaseInsensitive))
        return unauthorized();
    const auto token = bearerToken(request);
    if (!token)
        return unauthorized();
    return Admission{tokenDigest(*token), endpoint};
}

std::optional<QString> PluginGatewayHTTPFront::bearerToken(const PluginHTTPRequest& request)
{
    const auto value = request.header(u"authorization");
    constexpr QStringView scheme = u"bearer ";
    if (!value || !value->startsWith(scheme, Qt::CaseInsensitive))
        return std::nullopt;
    return value->sliced(scheme.size());
}

QString PluginGatewayHTTPFront::tokenDigest(const QString& token)
{
    return sha256Hex(token.toUtf8());
}

PluginHTTPResponse PluginGatewayHTTPFront::unauthorized()
{
    return PluginHTTPResponse::jsonError(401, PluginGatewayError::unauthorized().description(),
                                         {{QStringLiteral("WWW-Authenticate"), QStringLiteral("Bearer")}});
}

} // namespace qv
