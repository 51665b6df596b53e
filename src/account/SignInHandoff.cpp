/*
 * Prepares browser sign-ins ahead of time and looks after the one that is waiting. A mint gathers
 * random tokens and the fingerprint, starts a loopback receiver, asks the service for a login
 * session and builds the login address from the answer. The prewarmer runs one mint at a time and
 * holds its result until it is taken, discarded or retired by a timer. A generation number
 * together with m_mintCancel separates the current mint's answer from late ones, whose receivers
 * are finished instead of kept.
 */
#include "account/SignInHandoff.h"

#include "account/SignInCallbackPages.h"
#include "base/SecureRandom.h"
#include "telemetry/Perf.h"

#include <QPointer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

QDateTime nowFrom(const WallClock& clock)
{
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

} // namespace

Expected<QString, QString> SignInHandoffMinter::randomToken()
{
    auto bytes = secureRandomBytes(kRandomBytes);
    if (!bytes)
        return unexpected(bytes.error().message());
    // 32 bytes encode to 44 base64 characters, the last of them "=" padding; dropping it leaves 43
    // that need no escaping in a query.
    return QString::fromLatin1(bytes->toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QUrl> SignInHandoffMinter::loginPageURL(const QUrl& webURL, const QString& redirectURI,
                                                      const QString& state, const QString& loginSession)
{
    // QUrl also counts a relative address as valid, so scheme and host are checked separately.
    if (!webURL.isValid() || webURL.scheme().isEmpty() || webURL.host().isEmpty())
        return std::nullopt;
    QUrl url = AuthEnvironment::appendingPath(webURL, QLatin1String(kLoginPath));
    QUrlQuery query;
    // Full encoding of each value: the callback address carries its own "?" and "=".
    const auto encode = [](const QString& value) {
        // For example, "a?b=c" becomes "a%3Fb%3Dc" and so stays a single value.
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    query.setQueryItems({{QStringLiteral("redirect_uri"), encode(redirectURI)},
                         {QStringLiteral("state"), encode(state)},
                         {QStringLiteral("login_session"), encode(loginSession)}});
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    // A fragment on webURL would otherwise be carried over behind the query.
    url.setFragment(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::function<void()> SignInHandoffMinter::mint(std::function<void(SignInHandoffResult)> done) const
{
    // Capturing `done` by reference is sound because this is called only while mint() is still
    // running. These failures reach `done` before mint() returns, and the cancel operation handed
    // back does nothing.
    const auto fail = [&done](SignInHandoffFailure::Kind kind, QString detail = {}) {
        done(unexpected(SignInHandoffFailure{kind, std::move(detail)}));
        return [] {};
    };
    auto state = randomToken();
    if (!state)
        return fail(SignInHandoffFailure::Kind::listener, state.error());
    auto nonce = randomToken();
    if (!nonce)
        return fail(SignInHandoffFailure::Kind::listener, nonce.error());
    if (!store)
        return fail(SignInHandoffFailure::Kind::listener, QStringLiteral("No credential store."));
    auto fingerprint = store->deviceFingerprint();
    if (!fingerprint)
        return fail(SignInHandoffFailure::Kind::listener, fingerprint.error().message);

    // A copy is captured instead of `this`, so the receiver can render pages after the minter is
    // gone.
    const AppFlavor pageFlavor = flavor;
    auto server = std::make_shared<LoopbackCallbackServer>(
        *nonce, *state, [pageFlavor](SignInCallbackPage page) { return signInCallbackPageHTML(page, pageFlavor); },
        sleep ? sleep : continuousSleep());
    if (auto started = server->start(); !started)
        return fail(SignInHandoffFailure::Kind::listener, started.error().message);

    const QString redirect = server->callbackURL();
    // Shared by the answer callback and the returned cancel operation, which can each outlive this
    // call.
    auto cancelled = std::make_shared<bool>(false);
    api.loginInit(redirect, *fingerprint,
                  [server, cancelled, done, redirect, state = *state, fingerprint = *fingerprint,
                   webURL = api.environment().webURL, clock = now](Expected<DesktopLoginInitResponse, AuthAPIError> answer) {
                      // A cancelled mint ends like a failed request, even if the service answered
                      // well. The receiver was then already finished by the cancel, so finish() is
                      // called on it a second time.
                      if (*cancelled || !answer) {
                          server->finish(std::nullopt);
                          return done(unexpected(SignInHandoffFailure{SignInHandoffFailure::Kind::loginInit, {}}));
                      }
                      auto url = loginPageURL(webURL, redirect, state, answer->loginSession);
                      if (!url) {
                          server->finish(std::nullopt);
                          return done(unexpected(SignInHandoffFailure{SignInHandoffFailure::Kind::malformedURL, {}}));
                      }
                      double lifetime = kDefaultLifetimeSeconds;
                      // No lifetime from the service means 300 s. One that is zero, negative or
                      // not finite counts as 0, so the handoff expires as it is made and the
                      // prewarmer never finds it usable.
                      if (answer->expiresIn)
                          lifetime = (std::isfinite(*answer->expiresIn) && *answer->expiresIn > 0) ? *answer->expiresIn : 0;
                      const QDateTime expiresAt = nowFrom(clock).addMSecs(qint64(std::llround(lifetime * 1000)));
                      done(SignInHandoff{server, state, fingerprint, *url, expiresAt});
                  });
    return [server, cancelled] {
        *cancelled = true;
        server->finish(std::nullopt);
    };
}

SignInPrewarmer::SignInPrewarmer(Mint mint, WallClock now, ContinuousSleep sleep, QObject* parent)
    : QObject(parent), m_mint(std::move(mint)), m_now(std::move(now)), m_sleep(std::move(sleep))
{
    if (!m_sleep)
        m_sleep = continuousSleep();
}

// Cancelling also calls the functions waiting in whenMintEnds(), so they may run during
// destruction.
SignInPrewarmer::~SignInPrewarmer()
{
    cancelMint();
    discard();
}

bool SignInPrewarmer::usable(const SignInHandoff& handoff) const
{
    // With 300 s to live, a handoff is usable for the first 255 s; at exactly 45 s left it no
    // longer is.
    return nowFrom(m_now).addMSecs(qint64(kUsableMarginSeconds * 1000)) < handoff.expiresAt;
}

bool SignInPrewarmer::prewarm()
{
    // A set m_mintCancel doubles as the sign that a mint is running.
    if (m_mintCancel)
        return false;
    if (m_handoff && usable(*m_handoff))
        return false;
    discard();
    const quint64 generation = ++m_mintGeneration;
    const PerfToken token = Perf::begin(PerfSignpostID::authPrewarm);
    QPointer<SignInPrewarmer> self(this);
    // Placeholder first: a mint that answers at once must find itself running.
    m_mintCancel = [] {};
    auto cancel = m_mint([self, generation, token](SignInHandoffResult result) {
        Perf::end(token, {{"outcome", result ? "ready" : "failed"}});
        std::optional<SignInHandoff> handoff;
        if (result)
            handoff = std::move(*result);
        // With the prewarmer gone nobody would own the result, so its receiver is finished here.
        if (!self) {
            if (handoff)
                handoff->finishListener();
            return;
        }
        // The generation rules out a mint that was cancelled or replaced; the m_mintCancel test
        // rules out a repeated answer from one that has already ended.
        const bool current = self->m_mintGeneration == generation && self->m_mintCancel;
        self->finishMint(std::move(handoff), !current);
        if (current)
            self->notifyMintEnded();
    });
    // If the mint answered during the call, m_mintCancel is empty again, and storing `cancel`
    // would make it look as if it were running for good. The generation test covers a waiter that
    // has started another mint meanwhile.
    if (m_mintCancel && m_mintGeneration == generation)
        m_mintCancel = std::move(cancel);
    return true;
}

void SignInPrewarmer::finishMint(std::optional<SignInHandoff> handoff, bool cancelled)
{
    // A late answer leaves m_mintCancel alone, since it may belong to a newer mint.
    if (!cancelled)
        m_mintCancel = nullptr;
    if (!handoff)
        return;
    if (cancelled) {
        handoff->finishListener();
        return;
    }
    m_handoff = std::move(handoff);
    armExpiry(*m_handoff);
}

void SignInPrewarmer::armExpiry(const SignInHandoff& handoff)
{
    cancelExpiry();
    const double left = double(nowFrom(m_now).msecsTo(handoff.expiresAt)) / 1000.0;
    // With 300 s left the timer runs 255 s. With 60 s left the difference is 15 s, so the 30 s
    // minimum applies; the handoff is then held past its usable time, which is why take() checks
    // again.
    const double delay = std::max(left - kUsableMarginSeconds, kShortestExpiryDelaySeconds);
    QPointer<SignInPrewarmer> self(this);
    m_expiryCancel = m_sleep(std::chrono::milliseconds(qint64(std::llround(delay * 1000))), [self] {
        if (!self)
            return;
        // Cleared before discard(), which would otherwise cancel the timer whose callback is
        // running.
        self->m_expiryCancel = nullptr;
        self->discard();
        // Nothing is held and no timer is armed at this point, so the handler may call prewarm()
        // again.
        if (self->onExpiry)
            self->onExpiry();
    });
}

void SignInPrewarmer::cancelExpiry()
{
    if (auto cancel = std::exchange(m_expiryCancel, nullptr))
        cancel();
}

// Whoever receives the handoff becomes responsible for finishing its receiver.
std::optional<SignInHandoff> SignInPrewarmer::take()
{
    cancelExpiry();
    std::optional<SignInHandoff> handoff = std::exchange(m_handoff, std::nullopt);
    if (!handoff)
        return std::nullopt;
    if (usable(*handoff))
        return handoff;
    handoff->finishListener();
    return std::nullopt;
}

void SignInPrewarmer::discard()
{
    cancelExpiry();
    if (auto handoff = std::exchange(m_handoff, std::nullopt))
        handoff->finishListener();
}

void SignInPrewarmer::cancelMint()
{
    if (auto cancel = std::exchange(m_mintCancel, nullptr)) {
        // Raised before cancel() so that an answer arriving during that call already counts as
        // late. Waiters are told right after it, without waiting for the service.
        ++m_mintGeneration;
        cancel();
        notifyMintEnded();
    }
}

void SignInPrewarmer::whenMintEnds(std::function<void()> ended)
{
    if (!m_mintCancel)
        return ended();
    m_mintWaiters.append(std::move(ended));
}

void SignInPrewarmer::notifyMintEnded()
{
    // The list is taken out first, so a waiter that registers another one does not change the list
    // being walked.
    const QList<std::function<void()>> waiters = std::exchange(m_mintWaiters, {});
    for (const auto& ended : waiters)
        ended();
}

} // namespace qv
