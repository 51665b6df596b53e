#pragma once

#include "base/BundleSettings.h"
#include "base/ContinuousTimer.h"
#include "base/CredentialStoreError.h"
#include "base/Expected.h"
#include "plugins/PinnedHttpClient.h"
#include "plugins/PluginGatewayError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

// A Google grant: both tokens, when the access token runs out, and the granted scopes.
struct GoogleOAuthGrant {
    QString accessToken; // never empty; never logged
    QString refreshToken; // never empty; never logged
    QDateTime expiresAt;
    QString scope; // as Google answered, else the requested scopes joined by a blank

    friend bool operator==(const GoogleOAuthGrant&, const GoogleOAuthGrant&) = default;
};

// A Google sign-in or token request that failed, with the whole sentence to show.
class GoogleOAuthError {
public:
    enum class Kind {
        notConfigured,
        rejected, // the sign-in, its callback or a token request failed
        needsReauth, // Google no longer honours the grant: connect again
    };
    static GoogleOAuthError notConfigured(QString message) { return {Kind::notConfigured, std::move(message)}; }
    static GoogleOAuthError rejected(QString message) { return {Kind::rejected, std::move(message)}; }
    static GoogleOAuthError needsReauth(QString message) { return {Kind::needsReauth, std::move(message)}; }

    Kind kind() const { return m_kind; }
    const QString& description() const { return m_message; }

    friend bool operator==(const GoogleOAuthError&, const GoogleOAuthError&) = default;

private:
    GoogleOAuthError(Kind kind, QString message)
        : m_kind(kind)
        , m_message(std::move(message))
    {
    }
    Kind m_kind;
    QString m_message;
};

// What a Google call hands back when it fails: its own error, or a failure of the receiver,
// the pinned HTTP layer or the random source, as those raised it.
using GoogleOAuthFailure = std::variant<GoogleOAuthError, PluginGatewayError, CredentialStoreError>;
QString describe(const GoogleOAuthFailure& failure);

// The sentence of whichever error a failure holds: a random source's message, any other
// error's description.
template <class... Errors>
QString describeFailure(const std::variant<Errors...>& failure)
{
    return std::visit(
        [](const auto& error) -> QString {
            if constexpr (std::is_same_v<std::decay_t<decltype(error)>, CredentialStoreError>)
                return error.message();
            else
                return error.description();
        },
        failure);
}

// Google's addresses: build settings ("QVOneGoogleOAuthAuthorizeURL",
// "QVOneGoogleOAuthTokenURL", "QVOneGoogleAccountPermissionsURL"), never facts of the code.
struct GoogleOAuthSettings {
    QString authorizeEndpoint;
    QString tokenEndpoint;
    QString accountPermissionsPage; // where a user removes an application's access

    static GoogleOAuthSettings fromBundle(const BundleSettings& bundle = BundleSettings::main());
};

// The installed-application grant of Google's OAuth: PKCE (S256) through a one-shot
// loopback redirect, the code exchange and the token endpoint's error mapping, which the
// Google plugins' token stores reuse to refresh.
namespace GoogleOAuth {

using Opener = std::function<bool(const QUrl&)>;
template <class T>
using Done = std::function<void(Expected<T, GoogleOAuthFailure>)>;

struct SignIn {
    QString clientID;
    std::optional<QString> clientSecret; // sent only when present and not empty
    QStringList scopes; // in the caller's order
    QString displayName; // "Google Ads"
    // Already pinned by the caller's configuration; each token request is pinned to the
    // token endpoint on top of it.
    std::shared_ptr<PinnedHttpClient> transport;
    // Shows the sign-in page in the user's browser (QDesktopServices::openUrl in the app).
    Opener openBrowser;
    GoogleOAuthSettings settings = GoogleOAuthSettings::fromBundle();
    // Runs the receiver's 300-second wait.
    ContinuousSleep sleep = continuousSleep();
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
};

inline constexpr double kCallbackTimeoutSeconds = 300;

// The one host of the token endpoint, which callers pin their transport to.
QSet<QString> tokenHosts(const GoogleOAuthSettings& settings = GoogleOAuthSettings::fromBundle());

// The whole browser sign-in, ending on `context`'s thread (which must run an event loop;
// the main thread in the app). Each call makes a new verifier, state and receiver.
void authorize(SignIn signIn, QObject* context, Done<GoogleOAuthGrant> done);

// The authorize page for one sign-in, its query items in Google's documented order.
Expected<QUrl, GoogleOAuthError> authorizeURL(const GoogleOAuthSettings& settings, const QString& clientID,
                                              const QUrl& redirectURI, const QStringList& scopes,
                                              const QString& challenge, const QString& state);

// POSTs `form` to the token endpoint and maps Google's refusals; replies on `context`.
void postTokenForm(const QMap<QString, QString>& form, PinnedHttpClient& transport, const QString& label,
                   const GoogleOAuthSettings& settings, QObject* context, Done<QJsonObject> done);
// The status and body of a token endpoint's answer, read as postTokenForm reads them.
Expected<QJsonObject, GoogleOAuthError> readTokenAnswer(int status, const QByteArray& body, const QString& label);

// When the access token of a token response runs out: "expires_in" seconds from `now`
// (3600 when absent or unreadable), never sooner than 60 seconds.
QDateTime expiryDate(const QJsonObject& response, const QDateTime& now = QDateTime::currentDateTimeUtc());

// The code of the browser's callback, after its error and state were checked.
Expected<QString, GoogleOAuthError> authorizationCode(const QUrl& callback, const QString& expectedState,
                                                      const QString& displayName);

// The form body: keys in ascending order, keys and values percent-encoded but for ASCII
// letters, digits and "-._~".
QString formEncode(const QMap<QString, QString>& form);

} // namespace GoogleOAuth

} // namespace qv
