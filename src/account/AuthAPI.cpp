#include "AuthAPI.h"

#include "base/BundleSettings.h"
#include "base/WithheldEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QThread>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <mutex>

namespace qv {

namespace {

// Neither keeps a cookie nor offers one: every account request stands on its own.
class RefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

struct LoginSecret {
    std::mutex lock;
    std::optional<QByteArray> key;
};

LoginSecret& loginSecret()
{
    static LoginSecret secret;
    return secret;
}

// Failures in which no whole answer arrived: the connection, the proxy, or the wait for
// data. A refused redirect is not one of them: the answer is the redirect itself.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError || error == QNetworkReply::InsecureRedirectError
        || error == QNetworkReply::TooManyRedirectsError)
        return false;
    const int code = int(error);
    return code < 100 || (code > 100 && code < 200);
}

} // namespace

AuthAPI::AuthAPI(AuthEnvironment environment, QNetworkAccessManager* session)
    : m_environment(std::move(environment)), m_session(session ? session : sharedSession())
{
}

void AuthAPI::configureEphemeral(QNetworkAccessManager& session, std::chrono::milliseconds timeout)
{
    session.setCookieJar(new RefusingCookieJar(&session));
    session.setCache(nullptr);
    session.setTransferTimeout(int(timeout.count()));
}

QNetworkAccessManager* AuthAPI::sharedSession()
{
    static QNetworkAccessManager* const session = [] {
        auto* made = new QNetworkAccessManager;
        configureEphemeral(*made, transferTimeout);
        if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
            made->moveToThread(app->thread());
        return made;
    }();
    return session;
}

QString AuthAPI::appVersion(const BundleSettings& bundle)
{
    return bundle.text(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("0.1.0"));
}

QString AuthAPI::appVersion()
{
    static const QString version = appVersion(BundleSettings::main());
    return version;
}

QString AuthAPI::userAgent()
{
    static const QString agent = QStringLiteral("QuorvantelOne/") + appVersion() + QStringLiteral(" (Linux)");
    return agent;
}

QNetworkRequest AuthAPI::buildRequest(const QString& path, bool get, const std::optional<QString>& accessToken,
                                      const Headers& extraHeaders) const
{
    const QUrl url = AuthEnvironment::appendingPath(m_environment.apiBaseURL, path);

    QNetworkRequest request(url);
    // A bearer token may follow a redirect only to where it was sent; any other redirect is
    // the answer itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    static const QByteArray version = appVersion().toUtf8();
    static const QByteArray agent = userAgent().toUtf8();
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-App-Name", appName);
    request.setRawHeader("X-App-Version", version);
    request.setRawHeader("User-Agent", agent);
    if (get && accessToken)
        request.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    if (!get) {
        for (const auto& [name, value] : extraHeaders)
            request.setRawHeader(name, value);
    }
    return request;
}

QByteArray AuthAPI::jsonBody(const Body& body)
{
    QJsonObject object;
    for (auto it = body.begin(); it != body.end(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void AuthAPI::send(QNetworkRequest request, std::optional<QByteArray> body,
                   std::function<void(Expected<QByteArray, AuthAPIError>)> done) const
{
    QNetworkAccessManager* session = m_session;
    auto start = [session, request, body, done] {
        QNetworkReply* reply = body ? session->post(request, *body) : session->get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
            reply->deleteLater();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (isTransportFailure(reply->error()) || (!status.isValid() && reply->error() != QNetworkReply::NoError))
                return done(unexpected(AuthAPIError::transport(reply->errorString())));
            const int code = status.isValid() ? status.toInt() : 0;
            const QByteArray answer = reply->readAll();
            if (code >= 200 && code <= 299)
                return done(answer);
            ErrorBody error = decodeErrorBody(answer);
            done(unexpected(AuthAPIError::http(code, std::move(error.code), std::move(error.message))));
        });
    };
    if (QThread::currentThread() == session->thread())
        start();
    else
        QMetaObject::invokeMethod(session, start, Qt::QueuedConnection);
}

AuthAPI::ErrorBody AuthAPI::decodeErrorBody(const QByteArray& body)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    const auto text = [&object](const char* key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    ErrorBody error;
    error.code = text("code");
    if (!error.code)
        error.code = text("error");
    error.message = text("detail");
    if (!error.message)
        error.message = text("message");
    // Validation errors list their messages; together they say more than any summary.
    const QJsonValue list = object.value(QLatin1String("message"));
    if (list.isArray()) {
        QStringList parts;
        bool allText = true;
        for (const QJsonValue& part : list.toArray()) {
            allText = allText && part.isString();
            parts.append(part.toString());
        }
        if (allText)
            error.message = parts.join(QLatin1Char(' '));
    }
    return error;
}

std::optional<QString> AuthAPI::serviceMessage(const QByteArray& body)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue message = document.object().value(QLatin1String("message"));
    if (message.isString())
        return message.toString();
    if (!message.isArray())
        return std::nullopt;
    QStringList parts;
    for (const QJsonValue& part : message.toArray()) {
        if (!part.isString())
            return std::nullopt;
        parts << part.toString();
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<QByteArray> AuthAPI::desktopLoginSecret()
{
    LoginSecret& secret = loginSecret();
    std::lock_guard guard(secret.lock);
    return secret.key;
}

void AuthAPI::captureDesktopLoginSecret()
{
    LoginSecret& secret = loginSecret();
    std::lock_guard guard(secret.lock);
    const QByteArray value = qgetenv(desktopLoginSecretVariable);
    secret.key = value.isEmpty() ? std::nullopt : std::optional<QByteArray>(value);
    qunsetenv(desktopLoginSecretVariable);
}

QByteArray AuthAPI::hmacSHA256(QByteArrayView key, QByteArrayView data)
{
    static const unsigned char empty = 0;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const auto* keyBytes = key.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(key.data());
    const auto* dataBytes = data.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(data.data());
    if (!HMAC(EVP_sha256(), keyBytes, int(key.size()), dataBytes, size_t(data.size()), mac, &length))
        qFatal("HMAC-SHA256 is unavailable");
    return QByteArray(reinterpret_cast<const char*>(mac), int(length));
}

QString AuthAPI::loginSignature(qint64 timestampMs, const QString& redirectURI, const QString& deviceFingerprint,
                                const QByteArray& key)
{
    const QString canonical = QStringLiteral("v1:%1:%2:%3").arg(timestampMs).arg(redirectURI, deviceFingerprint);
    return QString::fromLatin1(hmacSHA256(key, canonical.toUtf8()).toHex());
}

void AuthAPI::loginInit(const QString& redirectURI, const QString& deviceFingerprint,
                        Completion<DesktopLoginInitResponse> done) const
{
    Headers signature;
    if (const std::optional<QByteArray> key = desktopLoginSecret()) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        signature = {{"X-Desktop-Timestamp", QByteArray::number(now)},
                     {"X-Desktop-Signature", loginSignature(now, redirectURI, deviceFingerprint, *key).toLatin1()}};
    }
    post<DesktopLoginInitResponse>(QStringLiteral("auth/desktop/login-init"),
                                   {{QStringLiteral("redirectUri"), redirectURI},
                                    {QStringLiteral("deviceFingerprint"), deviceFingerprint}},
                                   signature, std::move(done));
}

void AuthAPI::exchange(const QString& code, const QString& deviceFingerprint,
                       Completion<DesktopSessionResponse> done) const
{
    post<DesktopSessionResponse>(QStringLiteral("auth/desktop/exchange"),
                                 {{QStringLiteral("code"), code}, {QStringLiteral("deviceFingerprint"), deviceFingerprint}},
                                 {}, std::move(done));
}

void AuthAPI::refresh(const QString& encryptedRefreshToken, const QString& deviceFingerprint,
                      Completion<AuthTokens> done) const
{
    post<DesktopRefreshResponse>(QStringLiteral("auth/desktop/refresh"),
                                 {{QStringLiteral("encryptedRefreshToken"), encryptedRefreshToken},
                                  {QStringLiteral("deviceFingerprint"), deviceFingerprint}},
                                 {}, [done = std::move(done)](Expected<DesktopRefreshResponse, AuthAPIError> answer) {
                                     if (!answer)
                                         return done(unexpected(answer.error()));
                                     done(std::move(answer->tokens));
                                 });
}

void AuthAPI::me(const QString& accessToken, Completion<MeResponse> done) const
{
    perform<MeResponse>(buildRequest(QStringLiteral("auth/me"), true, accessToken), std::nullopt, std::move(done));
}

void AuthAPI::creditBalance(const QString& accessToken, Completion<CreditBalance> done) const
{
    perform<CreditBalance>(buildRequest(QStringLiteral("credits/balance"), true, accessToken), std::nullopt,
                           std::move(done));
}

} // namespace qv
