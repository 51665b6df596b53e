#include "GoogleOAuth.h"

#include "base/ConstantTimeEquals.h"
#include "base/NumericClamp.h"
#include "base/SecureRandom.h"
#include "mcp/MCPOAuth.h"
#include "plugins/PluginOAuthCallbackReceiver.h"

#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr double kDefaultLifetimeSeconds = 3600;
constexpr qint64 kShortestLifetimeSeconds = 60;
// A lifetime past any a token endpoint means (or a date can hold) is read as this.
constexpr qint64 kLongestLifetimeSeconds = qint64(10) * 366 * 24 * 3600;

QString base64URL(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QUrl> httpsURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString nonEmptyString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// A query value as URL components write it, but with "+", "&", "=" and "#" always encoded
// so that nothing in a value can be read back as another item or a blank.
QByteArray queryValue(const QString& value) { return QUrl::toPercentEncoding(value, "!$'()*,;:@/?"); }

struct AuthorizeFlow {
    GoogleOAuth::SignIn signIn;
    QPointer<QObject> context;
    GoogleOAuth::Done<GoogleOAuthGrant> done;
    std::shared_ptr<PluginOAuthCallbackReceiver> receiver;
    QString verifier;
    QString state;
    QString redirect;

    void fail(GoogleOAuthFailure failure)
    {
        releaseWhenDone(std::exchange(receiver, nullptr));
        if (context)
            done(unexpected(std::move(failure)));
    }
};

void exchange(const std::shared_ptr<AuthorizeFlow>& flow, const QString& code)
{
    QMap<QString, QString> form{{"client_id", flow->signIn.clientID},
                                {"code", code},
                                {"code_verifier", flow->verifier},
                                {"grant_type", "authorization_code"},
                                {"redirect_uri", flow->redirect}};
    if (flow->signIn.clientSecret && !flow->signIn.clientSecret->isEmpty())
        form.insert(QStringLiteral("client_secret"), *flow->signIn.clientSecret);
    GoogleOAuth::postTokenForm(form, *flow->signIn.transport, flow->signIn.displayName, flow->signIn.settings,
                               flow->context, [flow](Expected<QJsonObject, GoogleOAuthFailure> response) {
        if (!response) {
            flow->done(unexpected(response.error()));
            return;
        }
        const QString access = nonEmptyString(*response, "access_token");
        const QString refresh = nonEmptyString(*response, "refresh_token");
        if (access.isEmpty() || refresh.isEmpty()) {
            flow->done(unexpected(GoogleOAuthFailure(GoogleOAuthError::rejected(
                flow->signIn.displayName + QStringLiteral(" signed in without returning a refresh token. Remove Quorvantel One at ")
                + flow->signIn.settings.accountPermissionsPage + QStringLiteral(" and connect again.")))));
            return;
        }
        const QJsonValue scope = response->value(QLatin1String("scope"));
        flow->done(GoogleOAuthGrant{access, refresh, GoogleOAuth::expiryDate(*response, flow->signIn.clock()),
                                    scope.isString() ? scope.toString() : flow->signIn.scopes.join(u' ')});
    });
}

} // namespace

QString describe(const GoogleOAuthFailure& failure)
{
    return describeFailure(failure);
}

GoogleOAuthSettings GoogleOAuthSettings::fromBundle(const BundleSettings& bundle)
{
    return {bundle.text(QStringLiteral("QVOneGoogleOAuthAuthorizeURL")).value_or(QString()).trimmed(),
            bundle.text(QStringLiteral("QVOneGoogleOAuthTokenURL")).value_or(QString()).trimmed(),
            bundle.text(QStringLiteral("QVOneGoogleAccountPermissionsURL")).value_or(QString()).trimmed()};
}

namespace GoogleOAuth {

QSet<QString> tokenHosts(const GoogleOAuthSettings& settings)
{
    const std::optional<QUrl> url = httpsURL(settings.tokenEndpoint);
    return url ? QSet<QString>{url->host()} : QSet<QString>{};
}

Expected<QUrl, GoogleOAuthError> authorizeURL(const GoogleOAuthSettings& settings, const QString& clientID,
                                              const QUrl& redirectURI, const QStringList& scopes,
                                              const QString& challenge, const QString& state)
{
    const GoogleOAuthError unbuilt = GoogleOAuthError::rejected(QStringLiteral("Quorvantel couldn't build the Google sign-in URL."));
    std::optional<QUrl> url = httpsURL(settings.authorizeEndpoint);
    if (!url)
        return unexpected(unbuilt);
    const std::pair<const char*, QString> items[] = {
        {"client_id", clientID},
        {"redirect_uri", redirectURI.toString(QUrl::FullyEncoded)},
        {"response_type", QStringLiteral("code")},
        {"scope", scopes.join(u' ')},
        {"code_challenge", challenge},
        {"code_challenge_method", QStringLiteral("S256")},
        {"state", state},
        {"access_type", QStringLiteral("offline")},
        {"prompt", QStringLiteral("consent")},
    };
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QByteArray(name) + '=' + queryValue(value);
    }
    url->setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url->isValid())
        return unexpected(unbuilt);
    return *url;
}

Expected<QString, GoogleOAuthError> authorizationCode(const QUrl& callback, const QString& expectedState,
                                                      const QString& displayName)
{
    QHash<QString, QString> items;
    if (callback.isValid() && callback.hasQuery()) {
        for (const auto& [name, value] : QUrlQuery(callback).queryItems(QUrl::FullyDecoded)) {
            if (!items.contains(name))
                items.insert(name, value);
        }
    }
    if (const QString error = items.value(QStringLiteral("error")); !error.isEmpty())
        return unexpected(GoogleOAuthError::rejected(displayName + QStringLiteral(" sign-in was declined (") + error + QStringLiteral(").")));
    const auto state = items.constFind(QStringLiteral("state"));
    if (state == items.cend() || !constantTimeEquals(state->toUtf8(), expectedState.toUtf8()))
        return unexpected(GoogleOAuthError::rejected(QStringLiteral("Quorvantel refused a ") + displayName
                                                     + QStringLiteral(" callback that did not match this sign-in.")));
    const QString code = items.value(QStringLiteral("code"));
    if (code.isEmpty())
        return unexpected(GoogleOAuthError::rejected(displayName + QStringLiteral(" sign-in returned no authorization code.")));
    return code;
}

QString formEncode(const QMap<QString, QString>& form)
{
    QStringList pairs;
    // QMap walks its keys in ascending order.
    for (auto it = form.cbegin(); it != form.cend(); ++it)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value())));
    return pairs.join(u'&');
}

QDateTime expiryDate(const QJsonObject& response, const QDateTime& now)
{
    double seconds = kDefaultLifetimeSeconds;
    const QJsonValue value = response.value(QLatin1String("expires_in"));
    if (value.isDouble()) {
        seconds = value.toDouble();
    } else if (value.isString()) {
        const QString text = value.toString();
        bool ok = false;
        const double parsed = text.toDouble(&ok);
        // toDouble forgives surrounding blanks; the whole text must be the number.
        if (ok && !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace())
            seconds = parsed;
    }
    const qint64 whole = std::clamp<qint64>(clampToInt64(seconds), kShortestLifetimeSeconds, kLongestLifetimeSeconds);
    return now.addSecs(whole);
}

Expected<QJsonObject, GoogleOAuthError> readTokenAnswer(int status, const QByteArray& body, const QString& label)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    if (status == 200)
        return object;
    const QJsonValue error = object.value(QLatin1String("error"));
    const QString code = error.isString() ? error.toString() : QStringLiteral("http_%1").arg(status);
    if (code == QLatin1String("invalid_grant") || status == 401)
        return unexpected(GoogleOAuthError::needsReauth(QStringLiteral("Google no longer accepts this ") + label
                                                        + QStringLiteral(" grant. Reconnect it on the Plugins screen.")));
    const QJsonValue description = object.value(QLatin1String("error_description"));
    return unexpected(GoogleOAuthError::rejected(QStringLiteral("Google rejected the ") + label + QStringLiteral(" token exchange: ")
                                                 + (description.isString() ? description.toString() : code) + u'.'));
}

void postTokenForm(const QMap<QString, QString>& form, PinnedHttpClient& transport, const QString& label,
                   const GoogleOAuthSettings& settings, QObject* context, Done<QJsonObject> done)
{
    const std::optional<QUrl> url = httpsURL(settings.tokenEndpoint);
    if (!url) {
        done(unexpected(GoogleOAuthFailure(GoogleOAuthError::rejected(QStringLiteral("Quorvantel couldn't build the Google token URL.")))));
        return;
    }
    PluginPinnedHTTP::Policy policy;
    policy.allowedHosts = QStringList{url->host()};
    policy.allowedPrefixes = QStringList{settings.tokenEndpoint};
    // The endpoint is a setting: when it names this computer (tests), its own port is the one allowed.
    if (url->port() > 0)
        policy.loopbackPort = url->port();
    PinnedHttpRequest request;
    request.method = "POST";
    request.url = settings.tokenEndpoint;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.body = formEncode(form).toUtf8();
    transport.send(policy, std::move(request), context, [label, done = std::move(done)](PinnedHttpResult result) {
        if (!result) {
            done(unexpected(GoogleOAuthFailure(result.error().gatewayError())));
            return;
        }
        auto answer = readTokenAnswer(result->status, result->body, label);
        if (!answer)
            done(unexpected(GoogleOAuthFailure(answer.error())));
        else
            done(std::move(*answer));
    });
}

void authorize(SignIn signIn, QObject* context, Done<GoogleOAuthGrant> done)
{
    auto flow = std::make_shared<AuthorizeFlow>();
    flow->signIn = std::move(signIn);
    flow->context = context;
    flow->done = std::move(done);

    const auto verifierBytes = secureRandomBytes(32);
    if (!verifierBytes)
        return flow->fail(verifierBytes.error());
    const auto stateBytes = secureRandomBytes(16);
    if (!stateBytes)
        return flow->fail(stateBytes.error());
    flow->verifier = base64URL(*verifierBytes);
    flow->state = base64URL(*stateBytes);

    flow->receiver = std::make_shared<PluginOAuthCallbackReceiver>(flow->signIn.displayName, flow->signIn.sleep);
    const auto redirect = flow->receiver->start();
    if (!redirect)
        return flow->fail(redirect.error());
    flow->redirect = redirect->toString(QUrl::FullyEncoded);

    const auto url = authorizeURL(flow->signIn.settings, flow->signIn.clientID, *redirect, flow->signIn.scopes,
                                  mcpPKCEChallenge(flow->verifier), flow->state);
    if (!url)
        return flow->fail(url.error());
    if (!flow->signIn.openBrowser || !flow->signIn.openBrowser(*url))
        return flow->fail(GoogleOAuthError::rejected(QStringLiteral("Quorvantel couldn't open the ") + flow->signIn.displayName
                                                     + QStringLiteral(" sign-in page.")));

    flow->receiver->waitForCallback(kCallbackTimeoutSeconds, [flow](std::optional<QUrl> callback) {
        releaseWhenDone(std::exchange(flow->receiver, nullptr));
        if (!flow->context)
            return;
        if (!callback)
            return flow->done(unexpected(GoogleOAuthFailure(GoogleOAuthError::rejected(
                flow->signIn.displayName + QStringLiteral(" sign-in timed out. Try connecting again.")))));
        const auto code = authorizationCode(*callback, flow->state, flow->signIn.displayName);
        if (!code)
            return flow->done(unexpected(GoogleOAuthFailure(code.error())));
        exchange(flow, *code);
    });
}

} // namespace GoogleOAuth

} // namespace qv
