#pragma once

#include "base/AppFlavor.h"
#include "base/ContinuousTimer.h"
#include "ui/window/AppSession.h"
#include "account/AuthStore.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

class AppSession;
class ContentView;
class CreditStore;
class LiveTerminalFactory;
class Preferences;
class RoutineLaunchOverlayModel;
class SessionTimerSource;

// What the window's root shows and when: the screen for the sign-in phase under the launch
// overlay, the launch-slow caption, the signed-in surface and its session, the interactive
// mark and the stored appearance. The QML root view only follows these properties and
// reports the overlay's two calls back.
//
// The four flags only ever move from false to true, so the overlay plays once per window,
// the slow caption only switches on and the interactive mark happens at most once.
//
// The launch overlay is the animated splash, or in the performance flavour the short
// start-up cover, whose timing this object owns (`cover`): it follows the caption and the
// surface's readiness, and its end ends the splash.
class RootView : public QObject {
    Q_OBJECT
    // "restoring" or "signedIn": the screen under the overlay. The window's surface shows in
    // every phase after the stored session was looked at; an account is optional.
    Q_PROPERTY(QString screen READ screen NOTIFY changed)
    Q_PROPERTY(int phaseAnimationKey READ phaseAnimationKey NOTIFY changed)
    Q_PROPERTY(bool splashDone READ splashDone NOTIFY changed)
    Q_PROPERTY(bool preparingReveal READ preparingReveal NOTIFY changed)
    Q_PROPERTY(bool launchIsSlow READ launchIsSlow NOTIFY changed)
    Q_PROPERTY(bool interactiveMarked READ interactiveMarked NOTIFY changed)
    Q_PROPERTY(bool surfaceReady READ surfaceReady NOTIFY changed)
    Q_PROPERTY(bool surfaceReleased READ surfaceReleased NOTIFY changed)
    Q_PROPERTY(bool welcomeReveal READ welcomeReveal NOTIFY changed)
    Q_PROPERTY(bool isPerformanceFlavour READ isPerformanceFlavour CONSTANT)
    // The overlay's caption: the claim, or a status line.
    Q_PROPERTY(bool captionIsClaim READ captionIsClaim NOTIFY changed)
    Q_PROPERTY(QString captionStatus READ captionStatus NOTIFY changed)
    Q_PROPERTY(bool darkAppearance READ darkAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(QObject* session READ sessionObject NOTIFY changed)
    // The signed-in window's state, built from the session; none while no session exists.
    Q_PROPERTY(QObject* content READ contentObject NOTIFY changed)
    // What the signed-in surface shows, built with each session; none while no session is.
    Q_PROPERTY(QObject* surfaceContent READ surfaceContent NOTIFY changed)
    // The signed-in window's session saving, whose problem the surface shows as a warning
    // line; none while no session is or when nothing is saved.
    Q_PROPERTY(QObject* sessionPersistence READ sessionPersistence NOTIFY changed)
    // The start-up cover's timing in the performance flavour; none in the others.
    Q_PROPERTY(QObject* cover READ coverObject CONSTANT)
    // The brand mark the cover shows.
    Q_PROPERTY(QUrl logoSource READ logoSource CONSTANT)
public:
    static constexpr std::chrono::milliseconds kLaunchSlowDelay{1200};
    static constexpr int kCrossFadeMs = 300;
    static constexpr int kAppearanceFadeMs = 250;
    static constexpr int kMinimumWidth = 920;
    static constexpr int kMinimumHeight = 720;

    struct Environment {
        AuthStore* auth = nullptr;
        CreditStore* credits = nullptr;
        Preferences* defaults = nullptr;             // the standard defaults when null
        AppFlavor flavor = AppFlavor::current();
        ContinuousSleep sleep;                       // continuousSleep() when unset
        std::function<void(std::function<void()>)> later; // a later turn of the main loop
        std::function<void()> markFirstFrame;        // the launch marks; nothing when unset
        std::function<void()> markInteractive;
        // Makes the signed-in session's terminal panes; none in views that open no terminal.
        std::shared_ptr<LiveTerminalFactory> terminals;
        // App-wide stores each session uses instead of making its own (the app's one
        // workspace store); not owned.
        AppSession::Stores sessionStores;
        // Builds the signed-in surface's body for a new session and its state; none when unset.
        std::function<std::unique_ptr<QObject>(AppSession&, ContentView&)> makeSurfaceContent;
        // The start-up cover's clock; real time when null.
        SessionTimerSource* coverTimers = nullptr;
        // Restores the account at appearance; the store's own restore when unset.
        std::function<void()> restoreAccount;
    };

    explicit RootView(Environment environment, QObject* parent = nullptr);
    ~RootView() override;

    AuthStore::Phase phase() const;
    AuthStore* auth() const { return m_env.auth; }
    QString screen() const;
    int phaseAnimationKey() const;
    bool splashDone() const { return m_splashDone; }
    bool preparingReveal() const { return m_preparingReveal; }
    bool launchIsSlow() const { return m_launchIsSlow; }
    bool interactiveMarked() const { return m_interactiveMarked; }
    bool surfaceReady() const { return phase() != AuthStore::Phase::restoring; }
    bool isPerformanceFlavour() const { return m_env.flavor.value() == AppFlavor::performance; }
    bool surfaceReleased() const { return isPerformanceFlavour() || m_splashDone || m_preparingReveal; }
    bool welcomeReveal() const { return isPerformanceFlavour() || m_splashDone; }
    bool captionIsClaim() const;
    QString captionStatus() const;
    bool darkAppearance() const { return m_dark; }
    // The desktop asks for no animations (its animation setting, read by the owner): handed to
    // the signed-in window's state now and to every later one.
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    AppSession* session() const { return m_session.get(); }
    // The quit before the signed-in window was shown: saves it and ends at once everything
    // its panes started. A shown window does this in its own quit hook.
    void closeAllPanes();
    QObject* sessionObject() const;
    ContentView* content() const { return m_content.get(); }
    QObject* contentObject() const;
    QObject* surfaceContent() const { return m_surfaceContent.get(); }
    QObject* sessionPersistence() const;
    RoutineLaunchOverlayModel* cover() const { return m_cover.get(); }
    QObject* coverObject() const;
    static QUrl logoSource();

    // The window appeared: queues the first-frame mark for a later turn, tries the
    // interactive mark, starts the launch-slow watch and restores the stored session.
    Q_INVOKABLE void appear();
    // The launch overlay's two calls.
    Q_INVOKABLE void prepareReveal();
    Q_INVOKABLE void finishSplash();
    // The application became active: a signed-in session is verified, then the credits are
    // refreshed. Nothing in any other phase.
    void applicationDidBecomeActive();

    void markInteractiveIfReady();

signals:
    void changed();
    void appearanceChanged();

private:
    void phaseDidChange();
    void updateSurface();
    // The saved window comes back once the signed-in surface exists, and is saved before its
    // panes close.
    void restoreWindowSession();
    void flushWindowSession();
    void reloadAppearance();
    // Hands the cover the current caption and readiness.
    void updateCover();

    Environment m_env;
    bool m_splashDone = false;
    bool m_preparingReveal = false;
    bool m_launchIsSlow = false;
    bool m_interactiveMarked = false;
    bool m_dark = true;
    bool m_reduceMotion = false;
    bool m_appeared = false;
    std::function<void()> m_cancelLaunchSlow;
    std::unique_ptr<AppSession> m_session;
    std::unique_ptr<ContentView> m_content; // released before the session it reads
    std::unique_ptr<QObject> m_surfaceContent; // released before the state it reads
    std::unique_ptr<RoutineLaunchOverlayModel> m_cover;
};

} // namespace qv
