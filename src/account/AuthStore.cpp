#include "account/AuthStore.h"

#include "account/EncryptedFileCredentialStore.h"
#include "telemetry/Perf.h"
#include "telemetry/analytics/Analytics.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace qv {

// The one refresh in flight: whoever asked while it ran waits on it. Only the caller that
// started it decides what a failure does to the session.
struct AuthStore::RefreshFlight {
    qint64 generation = 0;
    TokenCompletion creator;
    QList<TokenCompletion> joiners;
    bool cancelled = false;
};

AuthStore::AuthStore(Environment environment, QObject* parent)
    : QObject(parent),
      m_env(std::move(environment)),
      m_api(m_env.api ? *m_env.api : AuthAPI(AuthEnvironment::fromBundle())),
      m_store(m_env.store)
{
    if (!m_store)
        m_store = std::make_shared<EncryptedFileCredentialStore>();
    if (!m_env.steadyNow)
        m_env.steadyNow = continuousNow;
    if (!m_env.sleep)
        m_env.sleep = continuousSleep();
}

AuthStore::~AuthStore()
{
    // Waiters belong to objects that may outlive us by a turn; they are never called back.
    if (m_refresh)
        m_refresh->cancelled = true;
}

QDateTime AuthStore::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc();
}

QString AuthStore::reasonText(SignOutReason reason)
{
    switch (reason) {
    case SignOutReason::settings: return QStringLiteral("settings");
    case SignOutReason::tokenRefresh: return QStringLiteral("token_refresh");
    }
    return QStringLiteral("settings");
}

AuthAPIError AuthStore::signedOutError()
{
    return AuthAPIError::http(401, QStringLiteral("AUTH_SIGNED_OUT"), QStringLiteral("Not signed in."));
}

AuthAPIError AuthStore::cancelledError()
{
    // Counts as no answer everywhere it is judged: it keeps the session and checks offline.
    return AuthAPIError::transport(QStringLiteral("The request was cancelled."));
}

void AuthStore::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void AuthStore::setUser(std::optional<AuthUser> user)
{
    m_user = std::move(user);
    emit userChanged();
}

void AuthStore::setLastError(std::optional<QString> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void AuthStore::installSession(StoredCredentials credentials)
{
    m_credentials = std::move(credentials);
    ++m_credentialGeneration;
    m_backoff = {};
    m_lastRefreshError.reset();
}

void AuthStore::beginSession(StoredCredentials credentials)
{
    installSession(std::move(credentials));
    setUser(m_credentials->user);
    keepSession();
    setPhase(Phase::signedIn);
}

void AuthStore::restore(std::function<void()> done)
{
    if (m_phase != Phase::restoring)
        return;
    const PerfToken token = Perf::begin(PerfSignpostID::authRestore);
    QPointer<AuthStore> self(this);
    const auto finish = [self, token, done] {
        Perf::end(token, {{"outcome", self && self->m_phase == Phase::signedIn ? "signedIn" : "signedOut"}});
        if (done)
            done();
    };

    auto loaded = m_store->load();
    if (!loaded || !*loaded) {
        setPhase(Phase::signedOut);
        return finish();
    }
    installSession(std::move(**loaded));
    // Local work never waits on the network: the stored session shows as signed in at once,
    // and a token that needs refreshing is refreshed behind it. The hosted features wait for
    // it through validAccessToken; a refresh the service refuses signs out then.
    setUser(m_credentials->user);
    setPhase(Phase::signedIn);
    validAccessToken([self](const Expected<QString, AuthAPIError>&) {
        if (!self)
            return;
        self->setSigningBackIn(false);
        // The live check follows the token, after the surface is up, and never holds it.
        if (self->m_phase == Phase::signedIn)
            QMetaObject::invokeMethod(
                self.data(), [self] { if (self) self->verifySession(); }, Qt::QueuedConnection);
    });
    if (m_refresh)
        setSigningBackIn(true);
    finish();
}

void AuthStore::setSigningBackIn(bool on)
{
    if (m_signingBackIn == on)
        return;
    m_signingBackIn = on;
    emit signingBackInChanged();
}

bool AuthStore::inBackoff() const
{
    return m_lastRefreshError && m_env.steadyNow() < m_retryAt;
}

void AuthStore::validAccessToken(TokenCompletion done)
{
    if (!m_credentials)
        return done(unexpected(signedOutError()));
    const double left = double(now().msecsTo(m_credentials->accessTokenExpiresAt)) / 1000.0;
    if (left > kExpirySafetyMarginSeconds)
        return done(m_credentials->accessToken);
    if (m_refresh) {
        m_refresh->joiners.append(std::move(done));
        return;
    }
    if (inBackoff()) {
        // The service failed us a moment ago: the token serves while it lasts.
        if (left > 0)
            return done(m_credentials->accessToken);
        return done(unexpected(*m_lastRefreshError));
    }
    auto flight = std::make_shared<RefreshFlight>();
    flight->generation = m_credentialGeneration;
    flight->creator = std::move(done);
    m_refresh = flight;
    QPointer<AuthStore> self(this);
    performRefresh(*m_credentials, m_credentialGeneration,
                   [self, flight](RefreshOutcome outcome, Expected<QString, AuthAPIError> result) {
                       if (self && !flight->cancelled)
                           self->finishRefresh(flight, outcome, std::move(result));
                   });
}

void AuthStore::performRefresh(StoredCredentials snapshot, qint64 generation,
                               std::function<void(RefreshOutcome, Expected<QString, AuthAPIError>)> done)
{
    QPointer<AuthStore> self(this);
    m_api.refresh(snapshot.encryptedRefreshToken, snapshot.deviceFingerprint,
                  [self, generation, done = std::move(done)](Expected<AuthTokens, AuthAPIError> answer) {
                      if (!self)
                          return;
                      if (!answer)
                          return done(RefreshOutcome::failed, unexpected(answer.error()));
                      if (self->m_credentialGeneration != generation || !self->m_credentials)
                          return done(RefreshOutcome::stale, unexpected(cancelledError()));
                      // From the session as it is now: a user adopted meanwhile stays.
                      StoredCredentials updated = *self->m_credentials;
                      updated.accessToken = answer->accessToken;
                      updated.accessTokenExpiresAt = answer->expiresAt(self->now());
                      if (answer->encryptedRefreshToken && !answer->encryptedRefreshToken->isEmpty())
                          updated.encryptedRefreshToken = *answer->encryptedRefreshToken;
                      self->m_credentials = updated;
                      // A failed save leaves the older session on disk until the next one.
                      (void)self->m_store->save(updated);
                      done(RefreshOutcome::refreshed, updated.accessToken);
                  });
}

namespace {

// Whether a failed refresh means the service no longer accepts the session.
bool rejectsSession(const AuthAPIError& error)
{
    if (error.kind != AuthAPIError::Kind::http)
        return false;
    if (error.status == 429 || error.status >= 500)
        return false;
    if (error.status == 403 && !error.code)
        return false;
    return true;
}

} // namespace

void AuthStore::finishRefresh(const std::shared_ptr<RefreshFlight>& flight, RefreshOutcome outcome,
                              Expected<QString, AuthAPIError> result)
{
    if (m_refresh == flight)
        m_refresh.reset();
    QPointer<AuthStore> self(this);
    if (outcome == RefreshOutcome::refreshed) {
        m_backoff = {};
        m_lastRefreshError.reset();
    } else if (outcome == RefreshOutcome::failed && flight->generation == m_credentialGeneration) {
        if (rejectsSession(result.error())) {
            signOut(SignOutReason::tokenRefresh);
        } else {
            m_backoff = m_backoff == std::chrono::steady_clock::duration::zero()
                ? std::chrono::steady_clock::duration(kFirstRefreshBackoff)
                : std::min<std::chrono::steady_clock::duration>(m_backoff * 2, kLongestRefreshBackoff);
            m_retryAt = m_env.steadyNow() + m_backoff;
            m_lastRefreshError = result.error();
        }
    }
    const QList<TokenCompletion> joiners = flight->joiners;
    if (flight->creator)
        flight->creator(result);
    for (const TokenCompletion& joiner : joiners)
        joiner(result);
}

void AuthStore::verifySession(std::function<void()> done)
{
    const qint64 generation = m_credentialGeneration;
    QPointer<AuthStore> self(this);
    // The outcome counts only for the session it was asked about.
    const auto apply = [self, generation, done](std::function<void(AuthStore&)> effect) {
        if (self && self->m_phase == Phase::signedIn && self->m_credentialGeneration == generation && effect)
            effect(*self);
        if (done)
            done();
    };
    if (!m_credentials)
        return apply({});
    const auto judge = [](const AuthAPIError& error) -> std::function<void(AuthStore&)> {
        if (error.kind == AuthAPIError::Kind::http && error.status == 401)
            return [](AuthStore& store) { store.signOut(SignOutReason::tokenRefresh); };
        return {}; // offline: nothing changes until the next activation
    };
    validAccessToken([self, apply, judge](Expected<QString, AuthAPIError> token) {
        if (!token)
            return apply(judge(token.error()));
        if (!self)
            return apply({});
        self->m_api.me(*token, [apply, judge](Expected<MeResponse, AuthAPIError> answer) {
            if (!answer)
                return apply(judge(answer.error()));
            const AuthUser user = answer->user;
            apply([user](AuthStore& store) { store.adoptProfile(user); });
        });
    });
}

void AuthStore::keepSession()
{
    if (!m_credentials->user.id.isEmpty())
        Analytics::identify(m_credentials->user.id, m_credentials->user.emailVerified);
    (void)m_store->save(*m_credentials);
}

void AuthStore::adoptProfile(const AuthUser& user)
{
    if (!m_credentials)
        return;
    // Every activation asks for the profile; one that changed nothing writes nothing.
    const bool changed = m_credentials->user != user;
    m_credentials->user = user;
    setUser(user);
    if (!user.id.isEmpty())
        Analytics::identify(user.id, user.emailVerified);
    if (changed)
        (void)m_store->save(*m_credentials);
}

void AuthStore::signOut(SignOutReason reason)
{
    Analytics::capture(AnalyticsEvent::authSignedOut,
                       {{QStringLiteral("source"), AnalyticsValue::string(reasonText(reason))}});
    cancelSignIn();
    std::shared_ptr<RefreshFlight> flight = std::exchange(m_refresh, nullptr);
    if (flight)
        flight->cancelled = true;
    ++m_credentialGeneration;
    m_backoff = {};
    m_lastRefreshError.reset();
    if (!m_store->signOut())
        setLastError(QString::fromUtf8(kRemovalFailedMessage));
    m_credentials.reset();
    setUser(std::nullopt);
    setPhase(Phase::signedOut);
    Analytics::reset();
    if (flight) {
        // The refresh's late answer is dropped; whoever waited on it hears now, after the
        // store has settled.
        QMetaObject::invokeMethod(
            this,
            [flight] {
                const auto error = unexpected(cancelledError());
                if (flight->creator)
                    flight->creator(error);
                for (const TokenCompletion& joiner : flight->joiners)
                    joiner(error);
            },
            Qt::QueuedConnection);
    }
}

void AuthStore::openInBrowser(const QUrl& url)
{
    if (m_env.browserOpener)
        m_env.browserOpener(url);
}

void AuthStore::openSignUpPage()
{
    openInBrowser(AuthEnvironment::appendingPath(m_api.environment().webURL, QStringLiteral("signup")));
}

void AuthStore::reopenSignInPage()
{
    if (m_phase == Phase::signingIn && m_waitingForBrowserURL)
        openInBrowser(*m_waitingForBrowserURL);
}

SignInPrewarmer& AuthStore::prewarmer()
{
    if (!m_prewarmer) {
        SignInHandoffMinter minter{m_api, m_store, m_env.flavor, m_env.now, m_env.sleep};
        m_prewarmer = std::make_unique<SignInPrewarmer>(
            [minter](std::function<void(SignInHandoffResult)> done) { return minter.mint(std::move(done)); },
            m_env.now, m_env.sleep);
        QPointer<AuthStore> self(this);
        m_prewarmer->onExpiry = [self] {
            if (self)
                self->prewarmSignIn();
        };
    }
    return *m_prewarmer;
}

void AuthStore::setSignInSheetShown(bool shown)
{
    m_signInSheetShown = shown;
    if (!shown && m_prewarmer) {
        m_prewarmer->cancelMint();
        m_prewarmer->discard();
    }
}

void AuthStore::prewarmSignIn()
{
    if (!m_signInSheetShown)
        return;
    if (!m_env.isApplicationActive || !m_env.isApplicationActive())
        return;
    if (m_phase != Phase::signedOut)
        return;
    if (prewarmer().prewarm())
        prewarmBrowserLookup();
}

// One browser sign-in. It acts on the store only while its generation is the store's: a
// cancel or a newer start leaves whatever it still hears without effect.
struct AuthStore::SignInTask {
    qint64 generation = 0;
    bool cancelled = false;
    bool ended = false;
    // Closes the listener of a sign-in still starting, and drops its login request.
    std::function<void()> cancelMint;
};

QString AuthStore::handoffFailureText(const SignInHandoffFailure& failure)
{
    switch (failure.kind) {
    case SignInHandoffFailure::Kind::listener:
        return QString::fromUtf8(kListenerMessagePrefix) + failure.detail;
    case SignInHandoffFailure::Kind::loginInit: return QString::fromUtf8(kLoginInitMessage);
    case SignInHandoffFailure::Kind::malformedURL: return QString::fromUtf8(kMalformedURLMessage);
    }
    return QString::fromUtf8(kLoginInitMessage);
}

bool AuthStore::hasPrewarmedHandoff() const
{
    return m_prewarmer && m_prewarmer->holdsUsableHandoff();
}

bool AuthStore::isCurrent(const std::shared_ptr<SignInTask>& task) const
{
    return !task->cancelled && task->generation == m_signInGeneration;
}

void AuthStore::setSigningIn(SignInStep step, std::optional<QUrl> page)
{
    const bool changed = m_phase != Phase::signingIn || m_signInStep != step;
    m_signInStep = step;
    m_waitingForBrowserURL = std::move(page);
    if (m_phase != Phase::signingIn)
        return setPhase(Phase::signingIn);
    if (changed)
        emit phaseChanged();
}

void AuthStore::endSignInTask(const std::shared_ptr<SignInTask>& task)
{
    task->ended = true;
    if (m_signInTask == task && task->generation == m_signInGeneration)
        m_signInTask.reset();
}

void AuthStore::signIn()
{
    if (m_signInTask)
        return;
    setLastError(std::nullopt);
    auto task = std::make_shared<SignInTask>();
    task->generation = ++m_signInGeneration;
    m_signInTask = task;
    Analytics::capture(AnalyticsEvent::authSignInStarted,
                       {{QStringLiteral("prewarmed"), AnalyticsValue::boolean(hasPrewarmedHandoff())}});
    std::optional<SignInHandoff> handoff = m_prewarmer ? m_prewarmer->take() : std::nullopt;
    if (!handoff) {
        setSigningIn(SignInStep::starting);
        // A task of its own, as a click must return before anything slow starts.
        QPointer<AuthStore> self(this);
        QMetaObject::invokeMethod(
            this, [self, task] { if (self) self->runSignIn(task); }, Qt::QueuedConnection);
        return;
    }
    const PerfToken token = Perf::begin(PerfSignpostID::authSignInOpen);
    m_server = handoff->server;
    setSigningIn(SignInStep::waitingForBrowser, handoff->loginURL);
    openInBrowser(handoff->loginURL);
    Perf::end(token);
    completeSignIn(task, *handoff);
}

void AuthStore::runSignIn(const std::shared_ptr<SignInTask>& task)
{
    // Cancelled before it began: nothing to finish, and no request worth sending.
    if (!isCurrent(task))
        return endSignInTask(task);
    obtainHandoff(task, false);
}

void AuthStore::obtainHandoff(const std::shared_ptr<SignInTask>& task, bool waitedForMint)
{
    QPointer<AuthStore> self(this);
    const auto obtained = [self, task](SignInHandoffResult result) {
        if (!self) {
            if (result)
                result->finishListener();
            return;
        }
        if (!result) {
            self->failSignIn(task, handoffFailureText(result.error()));
            return self->endSignInTask(task);
        }
        if (!self->isCurrent(task)) {
            result->finishListener();
            return self->endSignInTask(task);
        }
        task->cancelMint = nullptr;
        self->m_server = result->server;
        self->setSigningIn(SignInStep::waitingForBrowser, result->loginURL);
        self->openInBrowser(result->loginURL);
        self->completeSignIn(task, *result);
    };
    if (std::optional<SignInHandoff> ready = prewarmer().take())
        return obtained(std::move(*ready));
    if (!waitedForMint && prewarmer().isMinting()) {
        prewarmer().whenMintEnds([self, task] {
            if (!self)
                return;
            // A cancel ends the prepared mint too; no fresh one is made for a stopped sign-in.
            if (!self->isCurrent(task))
                return self->endSignInTask(task);
            self->obtainHandoff(task, true);
        });
        return;
    }
    SignInHandoffMinter minter{m_api, m_store, m_env.flavor, m_env.now, m_env.sleep};
    task->cancelMint = minter.mint(obtained);
}

void AuthStore::completeSignIn(const std::shared_ptr<SignInTask>& task, const SignInHandoff& handoff)
{
    QPointer<AuthStore> self(this);
    handoff.server->waitForCallback(
        m_env.browserTimeoutSeconds, [self, task, handoff](std::optional<LoopbackCallbackServer::Query> query) {
            if (!self || task->ended)
                return;
            if (!query) {
                if (!task->cancelled)
                    self->failSignIn(task, QString::fromUtf8(kTimeoutMessage));
                return self->endSignInTask(task);
            }
            if (self->m_server == handoff.server)
                self->m_server.reset();
            if (!self->isCurrent(task))
                return self->endSignInTask(task);
            self->setSigningIn(SignInStep::exchanging);
            self->judgeReturn(task, handoff, *query);
        });
}

void AuthStore::judgeReturn(const std::shared_ptr<SignInTask>& task, const SignInHandoff& handoff,
                            const LoopbackCallbackServer::Query& query)
{
    const auto fail = [&](const char* message) {
        failSignIn(task, QString::fromUtf8(message));
        endSignInTask(task);
    };
    if (query.isEmpty())
        return fail(kNoCodeMessage);
    const auto serviceError = query.contains(QStringLiteral("error_description"))
        ? query.value(QStringLiteral("error_description"))
        : query.value(QStringLiteral("error"));
    if (!serviceError.isEmpty()) {
        failSignIn(task, serviceError);
        return endSignInTask(task);
    }
    QPointer<AuthStore> self(this);
    const auto answered = [self, task, handoff](Expected<DesktopSessionResponse, AuthAPIError> answer) {
        if (self)
            self->finishExchange(task, handoff, std::move(answer));
    };
    const QString desktopCode = query.value(QStringLiteral("desktopCode"));
    if (!desktopCode.isEmpty())
        return m_api.exchange(desktopCode, handoff.fingerprint, answered);
    const QString code = query.value(QStringLiteral("code"));
    if (code.isEmpty())
        return fail(kNoCodeMessage);
    const QString expected =
        AuthEnvironment::appendingPath(m_api.environment().webURL, QStringLiteral("auth/callback")).toString();
    const auto redirect = query.constFind(QStringLiteral("redirectUri"));
    if (redirect == query.constEnd() || *redirect != expected)
        return fail(kRedirectMessage);
    AuthAPI::Body body{{QStringLiteral("code"), code},
                       {QStringLiteral("redirectUri"), *redirect},
                       {QStringLiteral("deviceFingerprint"), handoff.fingerprint}};
    if (const auto state = query.constFind(QStringLiteral("oauthState")); state != query.constEnd())
        body.insert(QStringLiteral("state"), *state);
    m_api.post<DesktopSessionResponse>(QStringLiteral("auth/desktop/callback"), body, {}, answered);
}

void AuthStore::finishExchange(const std::shared_ptr<SignInTask>& task, const SignInHandoff& handoff,
                               Expected<DesktopSessionResponse, AuthAPIError> answer)
{
    if (!answer) {
        failSignIn(task, answer.error().errorDescription(), answer.error());
        return endSignInTask(task);
    }
    const AuthTokens& tokens = answer->tokens;
    if (!answer->success || !tokens.encryptedRefreshToken || tokens.encryptedRefreshToken->isEmpty()) {
        failSignIn(task, QString::fromUtf8(kNoSessionMessage));
        return endSignInTask(task);
    }
    // A session that arrives after a cancel or a newer start is not the user's wish any more.
    if (!isCurrent(task))
        return endSignInTask(task);
    StoredCredentials credentials{answer->user, tokens.accessToken, tokens.expiresAt(now()),
                                  *tokens.encryptedRefreshToken, handoff.fingerprint};
    installSession(std::move(credentials));
    setUser(answer->user);
    setLastError(std::nullopt);
    m_waitingForBrowserURL.reset();
    setPhase(Phase::signedIn);
    keepSession();
    Analytics::capture(AnalyticsEvent::authSignInCompleted);
    if (m_env.bringToFront)
        m_env.bringToFront();
    endSignInTask(task);
}

void AuthStore::failSignIn(const std::shared_ptr<SignInTask>& task, const QString& message,
                           const std::optional<AuthAPIError>& error)
{
    // A sign-in that was cancelled or replaced must not end the one that runs now.
    if (!isCurrent(task))
        return;
    Analytics::capture(AnalyticsEvent::authSignInFailed,
                       {{QStringLiteral("error_class"),
                         AnalyticsValue::string(Analytics::signInFailureReason(message, error ? &*error : nullptr))}});
    if (auto server = std::exchange(m_server, nullptr))
        server->finish(std::nullopt);
    m_waitingForBrowserURL.reset();
    setLastError(message);
    setPhase(Phase::signedOut);
}

void AuthStore::cancelSignIn()
{
    if (m_signInTask) {
        m_signInTask->cancelled = true;
        // A sign-in still starting holds a listener of its own: it closes now, not when the
        // login request comes back.
        if (auto cancelMint = std::exchange(m_signInTask->cancelMint, nullptr))
            cancelMint();
    }
    if (m_prewarmer) {
        m_prewarmer->cancelMint();
        m_prewarmer->discard();
    }
    if (auto server = std::exchange(m_server, nullptr))
        server->finish(std::nullopt);
    ++m_signInGeneration;
    m_signInTask.reset();
    m_waitingForBrowserURL.reset();
    if (m_phase == Phase::signingIn)
        setPhase(Phase::signedOut);
}

QString analyticsName(AuthStore::Phase phase)
{
    switch (phase) {
    case AuthStore::Phase::signingIn: return QStringLiteral("signing_in");
    case AuthStore::Phase::restoring: return QStringLiteral("restoring");
    case AuthStore::Phase::signedOut: return QStringLiteral("signed_out");
    case AuthStore::Phase::signedIn: return QStringLiteral("signed_in");
    }
    return QStringLiteral("restoring");
}

} // namespace qv
