#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "panes/launch/RoutineLaunchOverlayModel.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"
#include "ui/window/AppSession.h"
#include "ui/window/CreditStore.h"
#include "ui/window/RootView.h"
#include "terminal/session/ManualTimerSource.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using Phase = AuthStore::Phase;
using namespace std::chrono_literals;

namespace {

// A continuous clock the test moves by hand.
struct FakeClock {
    std::chrono::milliseconds now{0};
    struct Wait {
        std::chrono::milliseconds due;
        std::function<void()> step;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Wait>> waits;

    ContinuousSleep sleep()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> step) {
            auto wait = std::make_shared<Wait>(Wait{now + delay, std::move(step)});
            waits.push_back(wait);
            return std::function<void()>([wait] { wait->cancelled = true; });
        };
    }
    void advance(std::chrono::milliseconds by)
    {
        now += by;
        for (const auto& w : std::vector(waits))
            if (!w->cancelled && w->step && w->due <= now)
                std::exchange(w->step, nullptr)();
    }
};

// The root view with stand-in stores, a restore the test finishes by hand, a fake clock and
// analytics installed with a key, recording what the service backend receives.
struct Launch {
    QTemporaryDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("preferences.json"))};
    FakeClock clock;
    // The performance flavour's start-up cover runs on a clock of its own.
    test::ManualTimerSource coverClock;
    std::function<void(Phase)> finishRestore;
    AuthStore auth{[this](std::function<void(Phase)> done) { finishRestore = std::move(done); }};
    CreditStore credits;
    std::shared_ptr<RecordingAnalyticsBackend> service = std::make_shared<RecordingAnalyticsBackend>();
    QStringList marks;
    // Before the root view, which may release a session's content as it goes.
    QList<int> contentSerials;
    QList<int> sessionsAtContentRelease;
    std::unique_ptr<RootView> root;

    explicit Launch(AppFlavor flavor = AppFlavor::standard, std::optional<QString> analyticsKey = QStringLiteral("key"),
                    AppSession::Stores stores = {})
    {
        Analytics::install(analyticsKey, flavor, QStringLiteral("1.0"),
                           [this](const QString&, const QString&) { return service; });
        RootView::Environment env;
        env.auth = &auth;
        env.credits = &credits;
        env.defaults = &defaults;
        env.flavor = flavor;
        env.sleep = clock.sleep();
        env.coverTimers = &coverClock;
        env.later = [this](std::function<void()> step) { later.push_back(std::move(step)); };
        env.markFirstFrame = [this] { marks << QStringLiteral("firstFrame"); };
        env.markInteractive = [this] { marks << QStringLiteral("interactive"); };
        env.sessionStores = stores;
        env.makeSurfaceContent = [this](AppSession& session, ContentView&) -> std::unique_ptr<QObject> {
            contentSerials << session.serial();
            auto content = std::make_unique<QObject>();
            // Records whether its session still lived when the content went.
            QObject::connect(content.get(), &QObject::destroyed,
                             [this] { sessionsAtContentRelease << AppSession::liveCount(); });
            return content;
        };
        root = std::make_unique<RootView>(env);
    }
    std::vector<std::function<void()>> later;

    QStringList interactiveEvents() const
    {
        QStringList phases;
        for (const auto& c : service->captures())
            if (c.event == QLatin1String("app_interactive")) {
                // value() hands back a copy: the pointer into it must not outlive it.
                const auto phase = c.properties.value(QStringLiteral("auth_phase"));
                if (const QString* p = phase.stringValue())
                    phases << *p;
            }
        return phases;
    }
};

} // namespace

TEST(RootView, SlowCaptionOnlyWhenTheRestoreOutlastsTheWatch)
{
    struct Case {
        std::chrono::milliseconds restoreTakes;
        Phase result;
        bool slowAfter;
    };
    for (const Case& c : {Case{1199ms, Phase::signedIn, false}, Case{1200ms, Phase::signedOut, true},
                          Case{5000ms, Phase::signedIn, true}, Case{0ms, Phase::signedOut, false}}) {
        Launch l;
        l.root->appear();
        EXPECT_TRUE(l.root->captionIsClaim());
        EXPECT_EQ(l.root->screen(), QStringLiteral("restoring"));
        if (c.restoreTakes < 1200ms) {
            l.clock.advance(c.restoreTakes);
            l.finishRestore(c.result);
            l.clock.advance(5000ms);
        } else {
            l.clock.advance(1200ms);
            EXPECT_EQ(l.root->captionStatus(), QStringLiteral("Signing you back in"));
            l.clock.advance(c.restoreTakes - 1200ms);
            l.finishRestore(c.result);
        }
        EXPECT_EQ(l.root->launchIsSlow(), c.slowAfter) << c.restoreTakes.count();
        // Once restored the caption follows the phase; the slow flag never goes back.
        EXPECT_EQ(l.root->captionStatus(),
                  c.result == Phase::signedOut ? QStringLiteral("Sign in to continue") : QString());
    }
}

TEST(RootView, SignedInLaunchKeepsRestoringUntilTheRevealAndBuildsOneSession)
{
    Launch l;
    const int built = AppSession::builtCount();
    l.root->appear();
    l.finishRestore(Phase::signedIn);
    EXPECT_EQ(l.root->screen(), QStringLiteral("restoring")) << "the splash still hides it";
    EXPECT_EQ(l.root->session(), nullptr);
    EXPECT_EQ(l.root->phaseAnimationKey(), 1);
    EXPECT_TRUE(l.interactiveEvents().isEmpty()) << "waits for the splash";

    l.root->prepareReveal();
    EXPECT_EQ(l.root->screen(), QStringLiteral("signedIn"));
    ASSERT_NE(l.root->session(), nullptr);
    EXPECT_EQ(AppSession::builtCount(), built + 1);
    EXPECT_EQ(l.credits.attaches(), 1);
    EXPECT_EQ(l.credits.refreshes(), 1);
    EXPECT_TRUE(l.interactiveEvents().isEmpty());

    l.root->finishSplash();
    EXPECT_EQ(l.interactiveEvents(), QStringList{QStringLiteral("signed_in")});
    EXPECT_EQ(AppSession::builtCount(), built + 1) << "the splash's end builds nothing more";
}

TEST(RootView, EverySessionUsesTheAppsOneWorkspaceStore)
{
    QTemporaryDir data;
    WorkspaceStore workspaces(data.path());
    Launch l(AppFlavor::standard, QStringLiteral("key"), AppSession::Stores{&workspaces});
    l.root->appear();
    l.finishRestore(Phase::signedIn);
    l.root->prepareReveal();
    ASSERT_NE(l.root->session(), nullptr);
    // A second store on the same file would save over the first one's changes.
    EXPECT_EQ(&l.root->session()->workspaceStore(), &workspaces);
}

TEST(RootView, SignInAfterTheRevealShowsTheSurfaceAtOnceAndSignOutReleasesIt)
{
    Launch l;
    l.root->appear();
    l.finishRestore(Phase::signedOut);
    EXPECT_EQ(l.root->screen(), QStringLiteral("welcome"));
    EXPECT_FALSE(l.root->welcomeReveal());
    EXPECT_EQ(l.root->captionStatus(), QStringLiteral("Sign in to continue"));
    EXPECT_EQ(l.credits.resets(), 1);
    l.root->prepareReveal();
    EXPECT_EQ(l.root->screen(), QStringLiteral("welcome"));
    l.root->finishSplash();
    EXPECT_TRUE(l.root->welcomeReveal());
    EXPECT_EQ(l.interactiveEvents(), QStringList{QStringLiteral("signed_out")});

    l.auth.setPhase(Phase::signingIn);
    EXPECT_EQ(l.root->screen(), QStringLiteral("welcome")) << "a sign-in in progress keeps the screen";
    l.auth.setPhase(Phase::signedIn);
    ASSERT_NE(l.root->session(), nullptr);
    const int first = l.root->session()->serial();
    EXPECT_EQ(AppSession::liveCount(), 1);

    l.auth.setPhase(Phase::signedOut);
    EXPECT_EQ(l.root->session(), nullptr);
    EXPECT_EQ(AppSession::liveCount(), 0);
    EXPECT_EQ(l.credits.attachedStore(), nullptr);

    l.auth.setPhase(Phase::signedIn);
    ASSERT_NE(l.root->session(), nullptr);
    EXPECT_GT(l.root->session()->serial(), first) << "a new session per sign-in";
    // The surface's content is built with each session and goes before it.
    EXPECT_EQ(l.contentSerials, QList<int>({first, l.root->session()->serial()}));
    EXPECT_EQ(l.sessionsAtContentRelease, QList<int>({1}));
    EXPECT_NE(l.root->surfaceContent(), nullptr);
    EXPECT_EQ(l.credits.attachedStore(), &l.auth);
    EXPECT_EQ(l.interactiveEvents().size(), 1) << "once per window";
}

TEST(RootView, InteractiveWaitsForThePhaseWhenTheSplashEndsFirst)
{
    Launch l;
    l.root->appear();
    l.root->prepareReveal();
    l.root->finishSplash();
    EXPECT_FALSE(l.root->interactiveMarked());
    l.finishRestore(Phase::signedIn);
    EXPECT_TRUE(l.root->interactiveMarked());
    EXPECT_EQ(l.root->screen(), QStringLiteral("signedIn"));
    EXPECT_EQ(l.interactiveEvents(), QStringList{QStringLiteral("signed_in")});
}

TEST(RootView, PerformanceFlavourMarksInteractiveWithoutWaitingForTheOverlay)
{
    Launch l(AppFlavor::performance);
    l.root->appear();
    l.finishRestore(Phase::signedOut);
    EXPECT_TRUE(l.root->welcomeReveal());
    EXPECT_EQ(l.interactiveEvents(), QStringList{QStringLiteral("signed_out")});
    EXPECT_FALSE(l.root->splashDone());
}

TEST(RootView, PerformanceCoverFollowsTheCaptionAndTheSurfaceAndItsEndEndsTheSplash)
{
    using namespace std::chrono_literals;
    EXPECT_FALSE(Launch().root->cover()) << "the other flavours play the splash";

    Launch l(AppFlavor::performance);
    RoutineLaunchOverlayModel* cover = l.root->cover();
    ASSERT_TRUE(cover);
    l.root->appear();
    cover->appear(); // the view shows it
    EXPECT_FALSE(cover->surfaceReady());
    EXPECT_EQ(cover->captionText(), QString::fromLatin1(SplashCaption::kClaimLine).toUpper());

    l.clock.advance(1200ms);
    EXPECT_EQ(cover->captionText(), QStringLiteral("SIGNING YOU BACK IN")) << "the slow caption reaches the cover";

    // Ready 0.1 s after the cover appeared: it fades 0.15 s after it appeared.
    l.coverClock.advance(100ms);
    l.finishRestore(Phase::signedIn);
    EXPECT_TRUE(cover->surfaceReady());
    l.coverClock.advance(49ms);
    EXPECT_FALSE(cover->leaving());
    l.coverClock.advance(1ms);
    EXPECT_TRUE(cover->leaving());
    EXPECT_FALSE(l.root->splashDone());
    l.coverClock.advance(RoutineLaunchOverlayModel::kFade);
    EXPECT_TRUE(l.root->splashDone());
    EXPECT_EQ(l.interactiveEvents(), QStringList{QStringLiteral("signed_in")}) << "marked once";
}

TEST(RootView, BufferedCallsReplayInOrderBeforeTheInteractiveEvent)
{
    Launch l;
    Analytics::capture(AnalyticsEvent::appLaunched);
    l.root->appear();
    EXPECT_EQ(l.marks, QStringList()) << "the first-frame mark waits for a later turn";
    for (auto& step : std::exchange(l.later, {}))
        step();
    EXPECT_EQ(l.marks, QStringList{QStringLiteral("firstFrame")});
    Analytics::capture(AnalyticsEvent::workModeChanged);
    l.finishRestore(Phase::signedIn);
    EXPECT_TRUE(l.service->journal().isEmpty()) << "nothing attached before the mark";
    l.root->prepareReveal();
    l.root->finishSplash();
    l.root->finishSplash();
    l.auth.setPhase(Phase::signedOut);

    EXPECT_EQ(l.marks, (QStringList{QStringLiteral("firstFrame"), QStringLiteral("interactive")}));
    EXPECT_EQ(l.service->journal(),
              (QStringList{QStringLiteral("register"), QStringLiteral("capture:app_launched"),
                           QStringLiteral("capture:work_mode_changed"), QStringLiteral("capture:app_interactive")}));
}

TEST(RootView, WithoutAnAnalyticsKeyNothingIsAttached)
{
    Launch l(AppFlavor::standard, std::nullopt);
    l.root->appear();
    l.finishRestore(Phase::signedIn);
    l.root->finishSplash();
    EXPECT_TRUE(l.root->interactiveMarked());
    EXPECT_TRUE(l.service->journal().isEmpty());
    EXPECT_FALSE(Analytics::hasPendingAttachment());
}

TEST(RootView, BecomingActiveVerifiesOnlyWhenSignedIn)
{
    Launch l;
    l.root->appear();
    const std::pair<Phase, int> phases[] = {
        {Phase::restoring, 0}, {Phase::signedOut, 0}, {Phase::signingIn, 0}, {Phase::signedIn, 1}};
    for (const auto& [phase, verified] : phases) {
        l.auth.setPhase(phase);
        const int verifications = l.auth.verifications();
        const int refreshes = l.credits.refreshes();
        l.root->applicationDidBecomeActive();
        EXPECT_EQ(l.auth.verifications() - verifications, verified) << analyticsName(phase).toStdString();
        EXPECT_EQ(l.credits.refreshes() - refreshes, verified) << analyticsName(phase).toStdString();
    }
}

TEST(RootView, OnlyExactlyLightIsTheLightAppearance)
{
    Launch l;
    EXPECT_TRUE(l.root->darkAppearance()) << "nothing stored";
    const std::pair<const char*, bool> cases[] = {{"light", false}, {"Light", true}, {"dark", true}, {"🌗x", true}};
    for (const auto& [raw, dark] : cases) {
        l.defaults.setText(QStringLiteral("qvone.appearance"), QString::fromUtf8(raw));
        EXPECT_EQ(l.root->darkAppearance(), dark) << raw;
    }
    l.defaults.setNumber(QStringLiteral("qvone.appearance"), 1);
    EXPECT_TRUE(l.root->darkAppearance()) << "another type counts as missing";
}

TEST(RootView, GoingAwayDuringTheWatchSetsNothing)
{
    Launch l;
    l.root->appear();
    l.root.reset();
    l.clock.advance(2000ms); // the cancelled wait never runs
    SUCCEED();
}
