/*
 * Asks the service to draft an agent from a prompt, or to delete one, and turns each answer into a
 * typed result or error. A call builds its URL and request, sends it through one shared helper,
 * and judges the HTTP status before it looks at the body. A create answer is then decoded
 * strictly: one bad required key rejects the whole answer. Failures reach the caller as an error
 * whose message can be shown to the user.
 */
#include "agents/drafting/AgentAIClient.h"

#include "account/AuthAPI.h"
#include "telemetry/log/PerfCategory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>

namespace qv {

QString AgentAIClientError::message() const
{
    switch (kind) {
    case Kind::http:
        // The detail is the service's own words or the network error text, and it wins over the
        // bare status number.
        return detail ? *detail : QStringLiteral("Quorvantel returned %1.").arg(status);
    case Kind::notSignedIn: return QStringLiteral("Sign in to Quorvantel to create with AI.");
    case Kind::rateLimited: return QStringLiteral("Quorvantel AI is rate limited — try again in a moment.");
    case Kind::busy: return QStringLiteral("Quorvantel AI is busy — try again in a moment.");
    case Kind::unreadable: return QStringLiteral("Quorvantel AI sent something this build doesn't understand.");
    }
    return {};
}

namespace {

// Reads the listed keys of one object, remembering the first one that is missing or mistyped.
struct Reader {
    QJsonObject object;
    QString path;
    // Shared by a reader and its children, so a nested failure reaches the code that started the
    // read. It must outlive them.
    std::optional<QString>* failure;

    // A bad value comes back as an empty string and reading goes on, so the caller has to check
    // the failure before using the result.
    QString text(const char* key) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString() && !*failure)
            *failure = QStringLiteral("%1.%2 is missing or not a string").arg(path, QLatin1String(key));
        return value.toString();
    }
    std::optional<QString> optionalText(const char* key) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        // Missing and null both mean none, but a value of another type, such as 5, still goes on
        // to fail as a mistyped text.
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return text(key);
    }
    // The path grows with each step, from "$" to "$.data" to "$.data.draft", so a missing name is
    // reported as "$.data.draft.name". A missing object yields an empty reader whose keys fail
    // too, but the first reason stands.
    Reader child(const char* key) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isObject() && !*failure)
            *failure = QStringLiteral("%1.%2 is missing or not an object").arg(path, QLatin1String(key));
        return {value.toObject(), path + QLatin1Char('.') + QLatin1String(key), failure};
    }
};

// Callers sort out their success codes first. The three general cases ignore the body; any other
// status, such as 400, keeps its number and the service's message if there is one.
AgentAIClientError statusError(int status, const QByteArray& body)
{
    if (status == 401)
        return AgentAIClientError::of(AgentAIClientError::Kind::notSignedIn);
    if (status == 429)
        return AgentAIClientError::of(AgentAIClientError::Kind::rateLimited);
    if (status >= 500)
        return AgentAIClientError::of(AgentAIClientError::Kind::busy);
    return AgentAIClientError::http(status, AgentAIClient::errorDetail(body));
}

QNetworkRequest buildRequest(const QUrl& url, const QString& accessToken, bool json)
{
    QNetworkRequest request(url);
    // The bearer token goes nowhere but where it was sent.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Qt takes milliseconds here, so 90 seconds becomes 90000. The limit is on time without any
    // bytes moving, not on the whole exchange.
    request.setTransferTimeout(int(std::chrono::milliseconds(AgentAIClient::kTimeout).count()));
    static const QByteArray version = AuthAPI::appVersion().toUtf8();
    static const QByteArray agent = AuthAPI::userAgent().toUtf8();
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("X-App-Name", AuthAPI::appName);
    request.setRawHeader("X-App-Version", version);
    request.setRawHeader("User-Agent", agent);
    if (json)
        request.setRawHeader("Content-Type", "application/json");
    return request;
}

// Sends one request and hands on the status and body, or a status-0 error when nothing came.
void perform(QNetworkAccessManager* session, const QNetworkRequest& request, const QByteArray& verb,
             std::optional<QByteArray> body,
             std::function<void(Expected<std::pair<int, QByteArray>, AgentAIClientError>)> done)
{
    QNetworkReply* reply = body ? session->sendCustomRequest(request, verb, *body)
                                : session->sendCustomRequest(request, verb);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        // Deletion waits for the event loop, so the reply can still be read below.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An error status such as 404 still has this attribute and goes on with its body. It is
        // absent when no HTTP answer arrived, as with a refused connection, and then the network's
        // error text becomes the detail.
        if (!status.isValid())
            return done(unexpected(AgentAIClientError::http(0, reply->errorString())));
        done(std::pair{status.toInt(), reply->readAll()});
    });
}

} // namespace

Expected<AgentAICreateResponse, QString> AgentAICreateResponse::fromJSON(const QByteArray& body)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError)
        return unexpected(parse.errorString());
    if (!document.isObject())
        return unexpected(QStringLiteral("the answer is not an object"));
    std::optional<QString> failure;
    const Reader root{document.object(), QStringLiteral("$"), &failure};
    AgentAICreateResponse response;
    const QJsonValue success = root.object.value(QLatin1String("success"));
    // This may set the failure without looking first because nothing has been read before it.
    if (!success.isBool())
        failure = QStringLiteral("$.success is missing or not a boolean");
    response.success = success.toBool();
    const Reader data = root.child("data");
    const Reader draft = data.child("draft");
    response.data.draft = {draft.text("name"), draft.text("description"), draft.text("systemPrompt")};
    const QJsonValue agent = data.object.value(QLatin1String("agent"));
    // An answer without an agent is valid and leaves the field empty. An agent that is present but
    // not an object is a failure, recorded by the child reader.
    if (!agent.isUndefined() && !agent.isNull()) {
        const Reader a = data.child("agent");
        response.data.agent = RemoteAgent{a.text("id"), a.text("name"), a.optionalText("description"),
                                          a.text("systemPrompt")};
    }
    // One check covers all the reads above; a partly filled response is dropped here.
    if (failure)
        return unexpected(*failure);
    return response;
}

namespace AgentAIClient {

std::optional<QString> errorDetail(const QByteArray& body)
{
    return AuthAPI::serviceMessage(body);
}

std::optional<QUrl> agentURL(const QUrl& apiBaseURL, const QString& agentId)
{
    // Percent-encoding leaves dots as they are, so "." and ".." would remain path steps and could
    // lead out of the agents folder.
    if (agentId.isEmpty() || agentId == u"." || agentId == u"..")
        return std::nullopt;
    QUrl url = apiBaseURL;
    // Taken in encoded form because the whole path is set again in strict mode below, which
    // expects escapes to be in place. With a base path of "/v1", the id "a/b" gives
    // "/v1/agents/a%2Fb".
    QString folder = url.path(QUrl::FullyEncoded);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Encoded as one segment: a "/" or "%" in an id must not reach another path.
    url.setPath(folder + QStringLiteral("agents/") + QString::fromLatin1(QUrl::toPercentEncoding(agentId)),
                QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void createAgent(const QString& prompt, const std::optional<QString>& projectId, bool commit,
                 const QString& accessToken, const AuthEnvironment& environment, QNetworkAccessManager* session,
                 Completion<AgentAICreateData> done)
{
    QJsonObject body{{QStringLiteral("prompt"), prompt}, {QStringLiteral("commit"), commit}};
    // Without a project the key is left out rather than sent as null.
    if (projectId)
        body.insert(QStringLiteral("projectId"), *projectId);
    const QUrl url = AuthEnvironment::appendingPath(environment.apiBaseURL, QStringLiteral("agents/ai"));
    perform(session, buildRequest(url, accessToken, true), "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
            [done = std::move(done)](Expected<std::pair<int, QByteArray>, AgentAIClientError> answer) {
                if (!answer)
                    return done(unexpected(answer.error()));
                const auto& [status, payload] = *answer;
                // Other 2xx codes count as errors here, since a body with a draft is needed.
                if (status != 200 && status != 201)
                    return done(unexpected(statusError(status, payload)));
                auto response = AgentAICreateResponse::fromJSON(payload);
                if (!response) {
                    // The exact reason goes to the log alone; the caller gets the general
                    // unreadable error.
                    qCCritical(Perf::logger(PerfCategory::net), "agents/ai response did not decode: %s",
                               qUtf8Printable(response.error()));
                    return done(unexpected(AgentAIClientError::of(AgentAIClientError::Kind::unreadable)));
                }
                // A well-formed answer that reports no success is treated like one that could not
                // be read, even if it holds a draft.
                if (!response->success)
                    return done(unexpected(AgentAIClientError::of(AgentAIClientError::Kind::unreadable)));
                done(std::move(response->data));
            });
}

void deleteAgent(const QString& agentId, const QString& accessToken, const AuthEnvironment& environment,
                 QNetworkAccessManager* session, Completion<std::monostate> done)
{
    const std::optional<QUrl> url = agentURL(environment.apiBaseURL, agentId);
    if (!url) {
        // Told later, as an answer would be.
        QMetaObject::invokeMethod(
            session,
            [done] {
                done(unexpected(AgentAIClientError::http(0, QStringLiteral("That agent id can't be sent to Quorvantel."))));
            },
            Qt::QueuedConnection);
        return;
    }
    perform(session, buildRequest(*url, accessToken, false), "DELETE", std::nullopt,
            [done = std::move(done)](Expected<std::pair<int, QByteArray>, AgentAIClientError> answer) {
                if (!answer)
                    return done(unexpected(answer.error()));
                const auto& [status, payload] = *answer;
                // Any 2xx will do, such as 204 with no content, because the body is not needed.
                if ((status >= 200 && status <= 299) || status == 404)
                    return done(std::monostate{});
                done(unexpected(statusError(status, payload)));
            });
}

} // namespace AgentAIClient

} // namespace qv
