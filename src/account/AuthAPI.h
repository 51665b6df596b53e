#pragma once

#include "account/AccountRecords.h"
#include "account/AuthAPIError.h"
#include "account/AuthEnvironment.h"
#include "base/Expected.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace qv {

class BundleSettings;

// The app's one client of the maker's account API. Every operation sends one request and
// calls its completion exactly once, later, on the main thread, with the decoded record or
// the error; nothing waits and nothing is retried or logged. The client keeps no state of
// its own: tokens, fingerprints and redirect addresses come from its callers.
class AuthAPI {
public:
    template <class T>
    using Completion = std::function<void(Expected<T, AuthAPIError>)>;
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    using Body = QMap<QString, QString>;

    explicit AuthAPI(AuthEnvironment environment, QNetworkAccessManager* session = nullptr);

    const AuthEnvironment& environment() const { return m_environment; }
    QNetworkAccessManager* session() const { return m_session; }

    // The process's one HTTP session, made on first use on the main thread: no cookies kept
    // or sent, no cache, and a request that waits 20 s for data fails. Every web client of
    // the app sends through it.
    static QNetworkAccessManager* sharedSession();
    // The settings of the shared session, for a session of a test's own.
    static void configureEphemeral(QNetworkAccessManager& session, std::chrono::milliseconds transferTimeout);
    static constexpr std::chrono::milliseconds transferTimeout{20000};

    static QString appVersion();
    static QString appVersion(const BundleSettings& bundle);
    // "QuorvantelOne/<version> (Linux)"
    static QString userAgent();
    static constexpr const char* appName = "quorvantel-one";

    void loginInit(const QString& redirectURI, const QString& deviceFingerprint,
                   Completion<DesktopLoginInitResponse> done) const;
    void exchange(const QString& code, const QString& deviceFingerprint, Completion<DesktopSessionResponse> done) const;
    // The tokens of the answer, whatever its "success" says.
    void refresh(const QString& encryptedRefreshToken, const QString& deviceFingerprint,
                 Completion<AuthTokens> done) const;
    void me(const QString& accessToken, Completion<MeResponse> done) const;
    void creditBalance(const QString& accessToken, Completion<CreditBalance> done) const;

    // POST `path` with `body` as a JSON object of texts; a caller's header replaces a
    // standard one of the same name.
    template <class T>
    void post(const QString& path, const Body& body, const Headers& extraHeaders, Completion<T> done) const
    {
        perform<T>(buildRequest(path, false, std::nullopt, extraHeaders), jsonBody(body), std::move(done));
    }

    // Sends a built request (a body means POST) and decodes a 2xx answer as T.
    template <class T>
    void perform(const QNetworkRequest& request, std::optional<QByteArray> body, Completion<T> done) const
    {
        send(request, std::move(body), [done = std::move(done)](Expected<QByteArray, AuthAPIError> answer) {
            if (!answer)
                return done(unexpected(answer.error()));
            auto record = decodeRecord<T>(*answer);
            if (!record)
                return done(unexpected(AuthAPIError::decoding()));
            done(std::move(record).value());
        });
    }

    // `path` under the API base; the standard headers in their fixed order, the bearer on a
    // GET that has a token, then the extra headers of a POST.
    QNetworkRequest buildRequest(const QString& path, bool get, const std::optional<QString>& accessToken,
                                 const Headers& extraHeaders = {}) const;

    struct ErrorBody {
        std::optional<QString> code;
        std::optional<QString> message;
        bool operator==(const ErrorBody&) const = default;
    };
    // The code and message of an error answer; anything unreadable gives neither.
    static ErrorBody decodeErrorBody(const QByteArray& body);
    // The "message" of a service's error answer: a text, or a list of texts joined by
    // spaces; none for anything else.
    static std::optional<QString> serviceMessage(const QByteArray& body);

    // The login-signing key, read from "QVONE_DESKTOP_LOGIN_SECRET" by
    // captureDesktopLoginSecret(); none when unset or empty.
    static std::optional<QByteArray> desktopLoginSecret();
    // Takes the signing key out of the environment into memory, so that no shell, agent or
    // hook the app starts inherits it. Called first thing in main(), before any thread.
    static void captureDesktopLoginSecret();

    // The 64 lower-case hex digits of HMAC-SHA256(key, "v1:<ms>:<redirect>:<fingerprint>").
    static QString loginSignature(qint64 timestampMs, const QString& redirectURI, const QString& deviceFingerprint,
                                  const QByteArray& key);
    static QByteArray hmacSHA256(QByteArrayView key, QByteArrayView data);

private:
    static QByteArray jsonBody(const Body& body);
    // The body of a 2xx answer, or the error; called on the main thread.
    void send(QNetworkRequest request, std::optional<QByteArray> body,
              std::function<void(Expected<QByteArray, AuthAPIError>)> done) const;

    AuthEnvironment m_environment;
    QNetworkAccessManager* m_session;
};

} // namespace qv
