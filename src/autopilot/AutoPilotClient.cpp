/*
 * Sends one turn's request to the decision service and turns the answer into a decision or an
 * error. nextTurn() posts what buildRequest() prepared; when the reply finishes, its status and
 * body go through interpret(), which is static and needs no network. A reply without an HTTP
 * status becomes a status-0 error. The returned operation aborts the request while the reply still
 * exists.
 */
#include "autopilot/AutoPilotClient.h"

#include "account/AuthAPI.h"
#include "telemetry/log/PerfCategory.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace qv {

AutoPilotClient::AutoPilotClient(QNetworkAccessManager* session, std::chrono::milliseconds timeout)
    : m_session(session ? session : AuthAPI::sharedSession()), m_timeout(timeout)
{
}

QNetworkRequest AutoPilotClient::buildRequest(const QString& token, const AuthEnvironment& environment) const
{
    QNetworkRequest request(AuthEnvironment::appendingPath(environment.apiBaseURL, QStringLiteral("autopilot/next")));
    // The bearer token goes nowhere but where it was sent.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Qt counts this from the last bytes moved, not over the whole request. The default of 90 s is
    // passed as 90000 ms.
    request.setTransferTimeout(int(m_timeout.count()));
    // Built on the first request and reused for the life of the process.
    static const QByteArray version = AuthAPI::appVersion().toUtf8();
    static const QByteArray agent = AuthAPI::userAgent().toUtf8();
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("X-App-Name", AuthAPI::appName);
    request.setRawHeader("X-App-Version", version);
    request.setRawHeader("User-Agent", agent);
    return request;
}

Expected<AutoPilotDecision, AutoPilotClientError> AutoPilotClient::interpret(int status, const QByteArray& body)
{
    using Kind = AutoPilotClientError::Kind;
    // The status decides before the body is read: 503 gives busy whatever it says. Other statuses,
    // 404 or even 204, become an http error with the service's message, so that just a 200 goes on
    // to decoding.
    if (status == 401)
        return unexpected(AutoPilotClientError::of(Kind::notSignedIn));
    if (status == 402)
        return unexpected(AutoPilotClientError::of(Kind::credits));
    if (status == 429)
        return unexpected(AutoPilotClientError::of(Kind::rateLimited));
    if (status >= 500)
        return unexpected(AutoPilotClientError::of(Kind::busy));
    if (status != 200)
        return unexpected(AutoPilotClientError::http(status, AuthAPI::serviceMessage(body)));
    auto envelope = AutoPilotDecisionEnvelope::decode(body);
    if (!envelope) {
        qCCritical(Perf::logger(PerfCategory::net), "autopilot/next response did not decode: %s",
                   qUtf8Printable(envelope.error()));
        return unexpected(AutoPilotClientError::of(Kind::unreadable));
    }
    // A body can decode and still report failure; its data must not be taken for a decision.
    if (!envelope->success)
        return unexpected(AutoPilotClientError::of(Kind::unreadable));
    return std::move(envelope->data);
}

AutoPilotTurnService::Cancel AutoPilotClient::nextTurn(const AutoPilotTurnRequest& request, const QString& token,
                                                       const AuthEnvironment& environment, Completion done)
{
    QNetworkReply* reply = m_session->post(buildRequest(token, environment), request.toJSON());
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        // The reply is emitting the signal at this point, so it may not be deleted directly.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no HTTP response came, as when the connection failed, so the reply's own
        // error text is used.
        if (!status.isValid())
            return done(unexpected(AutoPilotClientError::http(0, reply->errorString())));
        done(interpret(status.toInt(), reply->readAll()));
    });
    // The reply deletes itself once finished, and the caller may keep the operation longer.
    // Cancelling after that does nothing.
    QPointer<QNetworkReply> guard(reply);
    return [guard] {
        if (guard)
            guard->abort();
    };
}

} // namespace qv
