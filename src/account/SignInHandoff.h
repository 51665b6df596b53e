#pragma once

#include "account/AuthAPI.h"
#include "account/CredentialStore.h"
#include "base/AppFlavor.h"
#include "base/ContinuousTimer.h"
#include "base/Expected.h"
#include "plugins/LoopbackCallbackServer.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

// Everything a browser sign-in needs before the browser opens: a listening loopback
// receiver, the state it expects back, the device fingerprint and the login page address.
// The nonce lives only inside the receiver and its callback address.
struct SignInHandoff {
    std::shared_ptr<LoopbackCallbackServer> server;
    QString state;
    QString fingerprint;
    QUrl loginURL;
    QDateTime expiresAt; // not offered from here on

    void finishListener() const
    {
        if (server)
            server->finish(std::nullopt);
    }
};

// Why a handoff could not be made. `detail` is set for `listener` only: the underlying
// error in its own words.
struct SignInHandoffFailure {
    enum class Kind { listener, loginInit, malformedURL };
    Kind kind = Kind::listener;
    QString detail;
};

using SignInHandoffResult = Expected<SignInHandoff, SignInHandoffFailure>;
using WallClock = std::function<QDateTime()>;

// Makes handoffs. Each mint opens a receiver and asks the service for a login session;
// every path that gives up finishes the receiver it opened.
struct SignInHandoffMinter {
    static constexpr int kRandomBytes = 32;
    static constexpr double kDefaultLifetimeSeconds = 300;
    static constexpr const char* kLoginPath = "login/quorvantel-one";

    AuthAPI api;
    std::shared_ptr<CredentialStore> store;
    AppFlavor flavor = AppFlavor::current();
    WallClock now;              // the current time when unset
    ContinuousSleep sleep;      // the receiver's wait; the real one when unset

    // Calls `done` once, later or at once. The returned operation cancels: it finishes the
    // receiver at once and `done` then gets a `loginInit` failure when the service answers.
    std::function<void()> mint(std::function<void(SignInHandoffResult)> done) const;

    // `webURL` with the login path after its own path and exactly the three query keys, in
    // order; none when no valid address comes of it.
    static std::optional<QUrl> loginPageURL(const QUrl& webURL, const QString& redirectURI, const QString& state,
                                            const QString& loginSession);
    // 43 URL-safe characters from 32 secure random bytes.
    static Expected<QString, QString> randomToken();
};

// Keeps at most one handoff ready ahead of the user's click and retires it before it
// expires, so that the click opens the browser at once. Main thread only.
class SignInPrewarmer : public QObject {
    Q_OBJECT
public:
    // Starts a mint and returns its cancel operation.
    using Mint = std::function<std::function<void()>(std::function<void(SignInHandoffResult)>)>;

    static constexpr double kUsableMarginSeconds = 45;
    static constexpr double kShortestExpiryDelaySeconds = 30;

    SignInPrewarmer(Mint mint, WallClock now = {}, ContinuousSleep sleep = {}, QObject* parent = nullptr);
    ~SignInPrewarmer() override;

    // Starts preparing a handoff unless one is being made or a usable one is held; true
    // when it started one.
    bool prewarm();
    // The held handoff when still usable; leaves nothing held and no timer running. A held
    // handoff too old to use has its receiver finished.
    std::optional<SignInHandoff> take();
    // Drops the held handoff and its timer; a running mint goes on.
    void discard();
    // Stops a running mint: what it still makes is finished, not kept.
    void cancelMint();

    bool isMinting() const { return bool(m_mintCancel); }
    bool holdsHandoff() const { return m_handoff.has_value(); }
    // Whether take() would hand out what is held now; nothing moves.
    bool holdsUsableHandoff() const { return m_handoff && usable(*m_handoff); }
    // Calls `ended` once the running mint is over, kept, failed or cancelled; at once when
    // none runs.
    void whenMintEnds(std::function<void()> ended);
    // Called after the timer retired a handoff.
    std::function<void()> onExpiry;

private:
    void finishMint(std::optional<SignInHandoff> handoff, bool cancelled);
    void notifyMintEnded();
    void armExpiry(const SignInHandoff& handoff);
    void cancelExpiry();
    bool usable(const SignInHandoff& handoff) const;

    Mint m_mint;
    WallClock m_now;
    ContinuousSleep m_sleep;
    std::optional<SignInHandoff> m_handoff;
    std::function<void()> m_mintCancel;
    quint64 m_mintGeneration = 0;
    std::function<void()> m_expiryCancel;
    QList<std::function<void()>> m_mintWaiters;
};

} // namespace qv
