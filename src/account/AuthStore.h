#pragma once

#include "account/AccountRecords.h"
#include "account/AuthAPI.h"
#include "account/AuthAPIError.h"
#include "account/CredentialStore.h"
#include "account/SignInHandoff.h"
#include "base/ContinuousTimer.h"
#include "base/Expected.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// What the store talks to; everything left unset is the real thing.
struct AuthStoreEnvironment {
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    std::optional<AuthAPI> api;               // the bundle's addresses over the shared session
    std::shared_ptr<CredentialStore> store;   // the data folder's encrypted store
    WallClock now;                            // token expiry; the current time when unset
    // Refresh back-off; the continuous clock when unset, so a back-off ends on time across a
    // sleep of the computer.
    SteadyClock steadyNow;
    ContinuousSleep sleep;                    // the prewarmer's timer and the receivers' waits
    std::function<bool()> isApplicationActive; // false when unset
    // Opens web pages; when unset nothing can be opened (the core links no GUI).
    std::function<void(const QUrl&)> browserOpener;
    // Brings the window forward after a sign-in; nothing when unset (the core links no GUI).
    std::function<void()> bringToFront;
    // How long a sign-in waits for the browser to come back, on the continuous clock of
    // `sleep`.
    double browserTimeoutSeconds = 300;
    AppFlavor flavor = AppFlavor::current();
};

// The one owner of the account session: restores it at launch, hands every client of the
// service a fresh access token (one refresh in flight, however many ask), checks the
// session live when the app becomes active, and signs out. Main thread only; asynchronous
// answers compare `credentialGeneration` and drop themselves when the session they were
// about is gone.
class AuthStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(SignInStep signInStep READ signInStep NOTIFY phaseChanged)
    Q_PROPERTY(bool signingBackIn READ signingBackIn NOTIFY signingBackInChanged)
public:
    enum class Phase { restoring, signedOut, signingIn, signedIn };
    Q_ENUM(Phase)
    // Where a browser sign-in stands while the phase is `signingIn`.
    enum class SignInStep { starting, waitingForBrowser, exchanging };
    Q_ENUM(SignInStep)
    enum class SignOutReason { settings, tokenRefresh };

    using SteadyClock = AuthStoreEnvironment::SteadyClock;
    using TokenCompletion = std::function<void(Expected<QString, AuthAPIError>)>;

    using Environment = AuthStoreEnvironment;

    static constexpr double kExpirySafetyMarginSeconds = 300;
    // After a refresh fails in a way that keeps the session, no new one is sent before this
    // wait, which doubles up to the longest: a service that is down is not asked on every
    // request.
    static constexpr std::chrono::seconds kFirstRefreshBackoff{5};
    static constexpr std::chrono::seconds kLongestRefreshBackoff{300};

    explicit AuthStore(Environment environment = {}, QObject* parent = nullptr);
    ~AuthStore() override;

    Phase phase() const { return m_phase; }
    SignInStep signInStep() const { return m_signInStep; }
    // The login page while the step is `waitingForBrowser`.
    const std::optional<QUrl>& signInPageURL() const { return m_waitingForBrowserURL; }
    bool isSigningIn() const { return bool(m_signInTask); }
    qint64 signInGeneration() const { return m_signInGeneration; }
    const std::optional<AuthUser>& user() const { return m_user; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    QString userEmail() const { return m_user ? m_user->email : QString(); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    const std::optional<StoredCredentials>& credentials() const { return m_credentials; }
    qint64 credentialGeneration() const { return m_credentialGeneration; }
    const AuthAPI& api() const { return m_api; }
    bool isRefreshing() const { return bool(m_refresh); }
    // While the stored session's token is refreshed after a launch: the app is signed in
    // and local work runs, and the hosted features say they are signing back in.
    bool signingBackIn() const { return m_signingBackIn; }

    // Looks at the stored session once, while the phase is `restoring`; ends `signedIn` or
    // `signedOut` at once, without waiting on the network, and calls `done` then.
    void restore(std::function<void()> done = {});
    // An access token with more than five minutes left, refreshing first when needed.
    // Without a session: HTTP 401 "AUTH_SIGNED_OUT".
    void validAccessToken(TokenCompletion done);
    // One live check of the session; a 401 signs out, no answer changes nothing.
    void verifySession(std::function<void()> done = {});
    void signOut(SignOutReason reason);
    void adoptProfile(const AuthUser& user);
    // For callers that settle the phase themselves; beginSession replaces any session with
    // this one, kept on disk, as a finished browser sign-in does.
    void setPhase(Phase phase);
    void beginSession(StoredCredentials credentials);

    void openSignUpPage();
    void reopenSignInPage();
    // Nothing to warm on this desktop: the browser is looked up when it is opened.
    void prewarmBrowserLookup() {}
    // Prepares a sign-in ahead of the click, only while a sign-in sheet is on screen, the app
    // is active and nobody is signed in: a user who never signs in sends nothing to the
    // service and holds no listener.
    void prewarmSignIn();
    // The sign-in sheet came or went; going drops what was prepared.
    void setSignInSheetShown(bool shown);
    bool signInSheetShown() const { return m_signInSheetShown; }
    SignInPrewarmer& prewarmer();
    // Starts a browser sign-in unless one runs; returns at once.
    void signIn();
    // Ends any running sign-in and forgets the prepared one; the last error stays.
    void cancelSignIn();
    // Whether a prepared sign-in with more than 45 s left is held; nothing moves.
    bool hasPrewarmedHandoff() const;

    static constexpr const char* kTimeoutMessage =
        "The browser didn't come back within five minutes. Try again when you're ready.";
    static constexpr const char* kNoCodeMessage = "The sign-in page came back without a code. Try again.";
    static constexpr const char* kRedirectMessage = "The sign-in page sent an unexpected redirect. Try again.";
    static constexpr const char* kNoSessionMessage =
        "Quorvantel signed you in but didn't hand back a session. Try again.";
    static constexpr const char* kLoginInitMessage =
        "Couldn't start sign-in. Check Quorvantel is reachable and try again.";
    static constexpr const char* kMalformedURLMessage = "Couldn't build the sign-in link.";
    static constexpr const char* kListenerMessagePrefix = "Couldn't open a local sign-in listener. ";
    static QString handoffFailureText(const SignInHandoffFailure& failure);

    static QString reasonText(SignOutReason reason);
    static AuthAPIError signedOutError();
    static AuthAPIError cancelledError();
    static constexpr const char* kRemovalFailedMessage =
        "Quorvantel signed out, but couldn't finish removing the stored session.";

signals:
    void phaseChanged();
    void userChanged();
    void lastErrorChanged();
    void signingBackInChanged();

private:
    struct RefreshFlight;
    struct SignInTask;
    enum class RefreshOutcome { refreshed, failed, stale };

    void setSigningIn(SignInStep step, std::optional<QUrl> page = std::nullopt);
    void runSignIn(const std::shared_ptr<SignInTask>& task);
    void obtainHandoff(const std::shared_ptr<SignInTask>& task, bool waitedForMint);
    void completeSignIn(const std::shared_ptr<SignInTask>& task, const SignInHandoff& handoff);
    void judgeReturn(const std::shared_ptr<SignInTask>& task, const SignInHandoff& handoff,
                     const LoopbackCallbackServer::Query& query);
    void finishExchange(const std::shared_ptr<SignInTask>& task, const SignInHandoff& handoff,
                        Expected<DesktopSessionResponse, AuthAPIError> answer);
    void failSignIn(const std::shared_ptr<SignInTask>& task, const QString& message,
                    const std::optional<AuthAPIError>& error = std::nullopt);
    void endSignInTask(const std::shared_ptr<SignInTask>& task);
    bool isCurrent(const std::shared_ptr<SignInTask>& task) const;

    void setUser(std::optional<AuthUser> user);
    void setSigningBackIn(bool on);
    // A new session: its user is made known to analytics and the session kept on disk.
    void keepSession();
    void setLastError(std::optional<QString> error);
    void installSession(StoredCredentials credentials);
    void performRefresh(StoredCredentials snapshot, qint64 generation,
                        std::function<void(RefreshOutcome, Expected<QString, AuthAPIError>)> done);
    void finishRefresh(const std::shared_ptr<RefreshFlight>& flight, RefreshOutcome outcome,
                       Expected<QString, AuthAPIError> result);
    bool inBackoff() const;
    void openInBrowser(const QUrl& url);
    QDateTime now() const;

    Environment m_env;
    AuthAPI m_api;
    std::shared_ptr<CredentialStore> m_store;
    Phase m_phase = Phase::restoring;
    SignInStep m_signInStep = SignInStep::starting;
    std::shared_ptr<SignInTask> m_signInTask;
    qint64 m_signInGeneration = 0;
    std::shared_ptr<LoopbackCallbackServer> m_server;
    std::optional<AuthUser> m_user;
    std::optional<QString> m_lastError;
    std::optional<StoredCredentials> m_credentials;
    qint64 m_credentialGeneration = 0;
    std::shared_ptr<RefreshFlight> m_refresh;
    bool m_signingBackIn = false;
    std::optional<QUrl> m_waitingForBrowserURL;
    std::unique_ptr<SignInPrewarmer> m_prewarmer;
    bool m_signInSheetShown = false;
    // Refresh back-off: none while the last refresh of this session succeeded.
    std::chrono::steady_clock::duration m_backoff{0};
    std::chrono::steady_clock::time_point m_retryAt{};
    std::optional<AuthAPIError> m_lastRefreshError;
};

// The "auth_phase" value of an analytics event: "signing_in", "restoring", "signed_out",
// "signed_in".
QString analyticsName(AuthStore::Phase phase);

} // namespace qv
