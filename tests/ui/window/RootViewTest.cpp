/*
 * Drives the window's root view from launch to quit with clocks moved by hand, an account phase
 * set by the tests and stores that count or log what is asked of them. A launch usually goes
 * through appear(), the end of the restore, prepareReveal() and finishSplash(), and the tests
 * change that order to see what waits for what. The first part checks the screen, the caption, the
 * single session, the balance calls and the analytics events. The second part swaps in logged,
 * real or damaged session saving and fake or real terminals, to check that state is saved before
 * panes are shut down. Analytics, the session counters and the termination hooks are shared by the
 * whole process, so the tests compare counts with an earlier value and let one window go before
 * the next is built.
 */
#include "ContentFakes.h"

#include "agents/pane/AgentHomeWorkspace.h"
#include "app/shell/AppDelegate.h"
#include "app/workspaces/WorkspaceStore.h"
#include "automation/RoutineScheduler.h"
#include "base/Preferences.h"
#include "panes/launch/RoutineLaunchOverlayModel.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"
#include "ui/window/AppSession.h"
#include "account/CreditStore.h"
#include "ui/window/RootView.h"
#include "ui/window/content/ContentView.h"
#include "terminal/session/ManualTimerSource.h"
#include "panes/store/SessionStore.h"
#include "panes/store/StoreTestSupport.h"
#include "panes/store/TerminalFleet.h"
#include "session/persistence/SessionPersistenceController.h"
#include "support/EventLoopWait.h"
#include "support/MemoryCredentialStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

using namespace qv;
using Phase = AuthStore::Phase;
using namespace std::chrono_literals;

namespace {

// A continuous clock the test moves by hand.
struct FakeClock {
    // Moves only in advance(), so no test here depends on how long the machine takes to reach a
    // limit.
    std::chrono::milliseconds now{0};
    // A wait is held by shared pointer in the list, in the cancel function and in tests that
    // inspect it. An empty step means it has run; a cancelled one keeps its step.
    struct Wait {
        std::chrono::milliseconds due;
        std::function<void()> step;
        bool cancelled = false;
    };
    // Nothing is removed from this list, so a wait can still be examined after it ran or was
    // cancelled.
    std::vector<std::shared_ptr<Wait>> waits;

    // The returned function holds a pointer to this clock, so the clock must not move or go away
    // while the root view can still ask for a wait. Even a zero delay runs nothing until the next
    // advance().
    ContinuousSleep sleep()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> step) {
            // The due time counts from the moment of asking: a wait of 1200 ms asked for when the
            // clock shows 300 ms is due at 1500 ms.
            auto wait = std::make_shared<Wait>(Wait{now + delay, std::move(step)});
            waits.push_back(wait);
            // Cancelling only sets the flag. It is harmless after the step has run, and calling it
            // twice changes nothing.
            return std::function<void()>([wait] { wait->cancelled = true; });
        };
    }
    // The clock jumps to the new time first and then runs what is due, in the order the waits were
    // asked for and not by due time. Each step therefore sees the final time.
    void advance(std::chrono::milliseconds by)
    {
        now += by;
        // Loops over a copy because a step may ask for another wait, and growing the list would
        // invalidate the iteration. A wait added that way is first looked at in the next
        // advance(). Each step is taken out before it is called, so it runs once even if it
        // advances the clock itself.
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
    // No account on disk and no service to reach: the tests end the restore themselves.
    AuthStore auth{[] {
        AuthStoreEnvironment env;
        env.store = std::make_shared<test::MemoryCredentialStore>();
        env.api = AuthAPI(AuthEnvironment{QUrl(QStringLiteral("http://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))});
        return env;
    }()};
    // Sets the phase directly, so the root view reacts within this call and the tests can check
    // the result on the next line.
    void finishRestore(Phase phase) { auth.setPhase(phase); }
    // The real store, whose fetches here end at once: the test session holds no token.
    struct CountingCredits : CreditStore {
        // Each override counts and then passes the call on, so the counters show what the root
        // view asked for while the store keeps its normal behaviour.
        int attaches = 0, refreshes = 0, resets = 0;
        void attach(AuthStore* a) override { ++attaches; CreditStore::attach(a); }
        void refresh(std::function<void()> done) override { ++refreshes; CreditStore::refresh(std::move(done)); }
        void reset() override { ++resets; CreditStore::reset(); }
    } credits;
    // Shared with the analytics layer, which receives this same object from the factory below; the
    // tests read its journal directly.
    std::shared_ptr<RecordingAnalyticsBackend> service = std::make_shared<RecordingAnalyticsBackend>();
    QStringList marks;
    // Before the root view, which may release a session's content as it goes.
    QList<int> contentSerials;
    QList<int> sessionsAtContentRelease;
    // Built in the constructor's body and destroyed before the members above it, which its
    // environment points to.
    std::unique_ptr<RootView> root;

    explicit Launch(AppFlavor flavor = AppFlavor::standard, std::optional<QString> analyticsKey = QStringLiteral("key"),
                    AppSession::Stores stores = {}, std::shared_ptr<LiveTerminalFactory> terminals = nullptr)
    {
        // Installed before the root view exists, so whatever the view reports at launch already
        // meets this setup. The factory ignores its arguments and hands out the one recording
        // service.
        Analytics::install(analyticsKey, flavor, QStringLiteral("1.0"),
                           [this](const QString&, const QString&) { return service; });
        RootView::Environment env;
        env.auth = &auth;
        env.credits = &credits;
        env.defaults = &defaults;
        env.flavor = flavor;
        env.sleep = clock.sleep();
        env.coverTimers = &coverClock;
        // Work put off to a later turn is only queued. It runs when a test empties the queue,
        // which makes the moment of the first-frame mark visible.
        env.later = [this](std::function<void()> step) { later.push_back(std::move(step)); };
        env.markFirstFrame = [this] { marks << QStringLiteral("firstFrame"); };
        env.markInteractive = [this] { marks << QStringLiteral("interactive"); };
        env.sessionStores = stores;
        // Does nothing, so the restore stays open until a test calls finishRestore().
        env.restoreAccount = [] {};
        env.terminals = std::move(terminals);
        // Notes the session's serial each time content is built, so content built twice for one
        // session would show as two entries.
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
    // Declared after the root view, yet already constructed when the view is built, because that
    // happens in the constructor's body.
    std::vector<std::function<void()>> later;

    // Lists the sign-in phase sent with each interactive event, in the order the service received
    // them. An event whose phase is missing or not text is left out, so an empty list can also
    // mean that.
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
    // The watch lasts 1200 ms and the limit itself counts as slow: a restore of 1199 ms is in
    // time, one of 1200 ms is not.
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
            // The restore ends in time and the clock then runs on for 5000 ms. For the first case
            // that is 6199 ms, far past the limit, and a watch left running would still turn the
            // launch slow.
            l.clock.advance(c.restoreTakes);
            l.finishRestore(c.result);
            l.clock.advance(5000ms);
        } else {
            // Stops exactly on the limit to catch the slow caption and then covers the rest: 3800
            // ms more for the 5000 ms case, nothing more for the 1200 ms case.
            l.clock.advance(1200ms);
            EXPECT_EQ(l.root->captionStatus(), QStringLiteral("Signing you back in"));
            l.clock.advance(c.restoreTakes - 1200ms);
            l.finishRestore(c.result);
        }
        EXPECT_EQ(l.root->launchIsSlow(), c.slowAfter) << c.restoreTakes.count();
        // Once restored the caption is the claim again, signed in or not; the slow flag never
        // goes back.
        EXPECT_EQ(l.root->captionStatus(), QString());
    }
}

TEST(RootView, SignedInLaunchKeepsRestoringUntilTheRevealAndBuildsOneSession)
{
    Launch l;
    // The counter covers the whole process, so only the difference from here on says anything
    // about this launch.
    const int built = AppSession::builtCount();
    l.root->appear();
    l.finishRestore(Phase::signedIn);
    EXPECT_EQ(l.root->screen(), QStringLiteral("restoring")) << "the splash still hides it";
    EXPECT_EQ(l.root->session(), nullptr);
    EXPECT_EQ(l.root->phaseAnimationKey(), 1);
    EXPECT_TRUE(l.interactiveEvents().isEmpty()) << "waits for the splash";

    // The reveal is what switches the screen and builds the session, still under the splash. The
    // interactive event is held back until finishSplash().
    l.root->prepareReveal();
    EXPECT_EQ(l.root->screen(), QStringLiteral("signedIn"));
    ASSERT_NE(l.root->session(), nullptr);
    EXPECT_EQ(AppSession::builtCount(), built + 1);
    EXPECT_EQ(l.credits.attaches, 1);
    EXPECT_EQ(l.credits.refreshes, 1);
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
    // Compares addresses, since an equal but separate store would be the very thing to rule out.
    ASSERT_NE(l.root->session(), nullptr);
    // A second store on the same file would save over the first one's changes.
    EXPECT_EQ(&l.root->session()->workspaceStore(), &workspaces);
}

// The desktop's animation setting reaches the window's state in C++: the state there now and
// every state built later, without a view in between.
TEST(RootView, ReduceMotionReachesEveryWindowState)
{
    Launch l;
    l.root->setReduceMotion(true);
    l.root->appear();
    l.finishRestore(Phase::signedIn);
    l.root->prepareReveal();
    ASSERT_NE(l.root->content(), nullptr);
    EXPECT_TRUE(l.root->content()->reduceMotion()) << "set before the state existed";
    l.root->setReduceMotion(false);
    EXPECT_FALSE(l.root->content()->reduceMotion());
    // The setting is off when the account leaves, is turned on while signed out and must be found
    // on after the next sign-in.
    l.auth.setPhase(Phase::signedOut);
    l.root->setReduceMotion(true);
    l.auth.setPhase(Phase::signedIn);
    ASSERT_NE(l.root->content(), nullptr);
    EXPECT_TRUE(l.root->content()->reduceMotion()) << "the state kept across the sign-out";
}

// No account needed: a launch with no session opens on the window's own work, and signing
// in and out later keeps that one session, whose stores belong to the data folder.
TEST(RootView, ASignedOutLaunchOpensOnLocalWorkAndKeepsItsSessionAcrossSignInAndOut)
{
    Launch l;
    const int built = AppSession::builtCount();
    l.root->appear();
    l.finishRestore(Phase::signedOut);
    EXPECT_EQ(l.root->screen(), QStringLiteral("restoring")) << "the splash still hides it";
    EXPECT_EQ(l.root->captionStatus(), QString()) << "nobody is asked to sign in";
    // A restore that ends signed out resets the balance once; the totals in the steps below start
    // from this 1.
    EXPECT_EQ(l.credits.resets, 1);
    l.root->prepareReveal();
    EXPECT_EQ(l.root->screen(), QStringLiteral("signedIn"));
    ASSERT_NE(l.root->session(), nullptr);
    EXPECT_EQ(l.credits.refreshes, 0) << "no balance without an account";
    l.root->finishSplash();
    EXPECT_EQ(l.interactiveEvents(), QStringList{QStringLiteral("signed_out")});
    const int first = l.root->session()->serial();

    // Running totals, beginning at one reset and no refresh. Each step into a phase other than
    // signed in adds a reset, and each arrival at signed in adds a refresh: signing in makes 2 and
    // 0, signed in 2 and 1, signed out 3 and 1, signed in again 3 and 2.
    const struct {
        Phase phase;
        int resets;
        int refreshes;
    } steps[] = {{Phase::signingIn, 2, 0}, {Phase::signedIn, 2, 1}, {Phase::signedOut, 3, 1}, {Phase::signedIn, 3, 2}};
    for (const auto& step : steps) {
        l.auth.setPhase(step.phase);
        SCOPED_TRACE(analyticsName(step.phase).toStdString());
        EXPECT_EQ(l.root->screen(), QStringLiteral("signedIn"));
        ASSERT_NE(l.root->session(), nullptr);
        // The serial identifies the session, so an equal serial shows it was kept and not replaced
        // by a new one that looks the same.
        EXPECT_EQ(l.root->session()->serial(), first);
        EXPECT_EQ(l.credits.resets, step.resets) << "leaving signed-in resets only the balance";
        EXPECT_EQ(l.credits.refreshes, step.refreshes);
    }
    EXPECT_EQ(AppSession::builtCount(), built + 1);
    // One entry means the surface content was built once for all the phases above, and the empty
    // release list means it was not dropped either.
    EXPECT_EQ(l.contentSerials, QList<int>{first});
    EXPECT_TRUE(l.sessionsAtContentRelease.isEmpty());
    EXPECT_EQ(l.credits.auth(), &l.auth);
    EXPECT_EQ(l.interactiveEvents().size(), 1) << "once per window";
}

TEST(RootView, InteractiveWaitsForThePhaseWhenTheSplashEndsFirst)
{
    Launch l;
    l.root->appear();
    l.root->prepareReveal();
    l.root->finishSplash();
    // The splash is over but the phase is still restoring, so the event has no settled phase to
    // report yet.
    EXPECT_FALSE(l.root->interactiveMarked());
    // With the splash already gone, the phase change alone opens the signed-in screen and sends
    // the event, with no further call.
    l.finishRestore(Phase::signedIn);
    EXPECT_TRUE(l.root->interactiveMarked());
    EXPECT_EQ(l.root->screen(), QStringLiteral("signedIn"));
    EXPECT_EQ(l.interactiveEvents(), QStringList{QStringLiteral("signed_in")});
}

TEST(RootView, PerformanceFlavourMarksInteractiveWithoutWaitingForTheOverlay)
{
    Launch l(AppFlavor::performance);
    l.root->appear();
    // Neither prepareReveal() nor finishSplash() is called here: in this flavour the end of the
    // restore is enough for the event, even with the splash not done.
    l.finishRestore(Phase::signedOut);
    EXPECT_TRUE(l.root->welcomeReveal());
    EXPECT_EQ(l.interactiveEvents(), QStringList{QStringLiteral("signed_out")});
    EXPECT_FALSE(l.root->splashDone());
}

TEST(RootView, PerformanceCoverFollowsTheCaptionAndTheSurfaceAndItsEndEndsTheSplash)
{
    using namespace std::chrono_literals;
    // This launch is a temporary and is gone at the end of the statement, before the next one
    // installs its own analytics.
    EXPECT_FALSE(Launch().root->cover()) << "the other flavours play the splash";

    Launch l(AppFlavor::performance);
    RoutineLaunchOverlayModel* cover = l.root->cover();
    ASSERT_TRUE(cover);
    l.root->appear();
    cover->appear(); // the view shows it
    EXPECT_FALSE(cover->surfaceReady());
    EXPECT_EQ(cover->captionText(), QString::fromLatin1(SplashCaption::kClaimLine).toUpper());

    // Only the root view's clock moves. The cover's clock still stands at 0, so these 1200 ms do
    // not count towards its fade.
    l.clock.advance(1200ms);
    EXPECT_EQ(cover->captionText(), QStringLiteral("SIGNING YOU BACK IN")) << "the slow caption reaches the cover";

    // Ready 0.1 s after the cover appeared: it fades 0.15 s after it appeared.
    l.coverClock.advance(100ms);
    l.finishRestore(Phase::signedIn);
    EXPECT_TRUE(cover->surfaceReady());
    // The cover's clock reaches 149 ms, one short of the 150 ms; the next step makes it 150 and
    // the fade begins.
    l.coverClock.advance(49ms);
    EXPECT_FALSE(cover->leaving());
    l.coverClock.advance(1ms);
    EXPECT_TRUE(cover->leaving());
    EXPECT_FALSE(l.root->splashDone());
    // The end of the fade finishes the splash by itself; the test never calls finishSplash().
    l.coverClock.advance(RoutineLaunchOverlayModel::kFade);
    EXPECT_TRUE(l.root->splashDone());
    EXPECT_EQ(l.interactiveEvents(), QStringList{QStringLiteral("signed_in")}) << "marked once";
}

TEST(RootView, BufferedCallsReplayInOrderBeforeTheInteractiveEvent)
{
    Launch l;
    // Captured before any service is attached, so it has to be held back and replayed later.
    Analytics::capture(AnalyticsEvent::appLaunched);
    l.root->appear();
    EXPECT_EQ(l.marks, QStringList()) << "the first-frame mark waits for a later turn";
    // The queue is swapped for an empty one before the steps run, so a step that queues more work
    // adds to the next turn and not to the list being walked.
    for (auto& step : std::exchange(l.later, {}))
        step();
    EXPECT_EQ(l.marks, QStringList{QStringLiteral("firstFrame")});
    Analytics::capture(AnalyticsEvent::workModeChanged);
    l.finishRestore(Phase::signedIn);
    EXPECT_TRUE(l.service->journal().isEmpty()) << "nothing attached before the mark";
    l.root->prepareReveal();
    l.root->finishSplash();
    // Called a second time on purpose, and followed by a phase change: neither may add another
    // mark or another event.
    l.root->finishSplash();
    l.auth.setPhase(Phase::signedOut);

    EXPECT_EQ(l.marks, (QStringList{QStringLiteral("firstFrame"), QStringLiteral("interactive")}));
    // The service is registered first, then gets the two held calls in the order they were
    // captured, and the interactive event last.
    EXPECT_EQ(l.service->journal(),
              (QStringList{QStringLiteral("register"), QStringLiteral("capture:app_launched"),
                           QStringLiteral("capture:work_mode_changed"), QStringLiteral("capture:app_interactive")}));
}

TEST(RootView, WithoutAnAnalyticsKeyNothingIsAttached)
{
    Launch l(AppFlavor::standard, std::nullopt);
    l.root->appear();
    l.finishRestore(Phase::signedIn);
    // Being interactive does not depend on analytics: the mark is set without a key, while nothing
    // reaches the service and no attachment stays waiting.
    l.root->finishSplash();
    EXPECT_TRUE(l.root->interactiveMarked());
    EXPECT_TRUE(l.service->journal().isEmpty());
    EXPECT_FALSE(Analytics::hasPendingAttachment());
}

TEST(RootView, BecomingActiveVerifiesOnlyWhenSignedIn)
{
    Launch l;
    l.root->appear();
    // Only the last phase expects a refresh. A check made while signed out or still signing in
    // would show up as a difference above 0.
    const std::pair<Phase, int> phases[] = {
        {Phase::restoring, 0}, {Phase::signedOut, 0}, {Phase::signingIn, 0}, {Phase::signedIn, 1}};
    for (const auto& [phase, verified] : phases) {
        l.auth.setPhase(phase);
        // Read after the phase change, because arriving at signed in fetches the balance too and
        // that fetch must not be counted here.
        const int refreshes = l.credits.refreshes;
        l.root->applicationDidBecomeActive();
        // The balance is fetched again once the check is over, and only then.
        EXPECT_EQ(l.credits.refreshes - refreshes, verified) << analyticsName(phase).toStdString();
    }
}

TEST(RootView, OnlyExactlyLightIsTheLightAppearance)
{
    Launch l;
    EXPECT_TRUE(l.root->darkAppearance()) << "nothing stored";
    // The comparison is exact and respects case, so "Light" and unknown text, even beyond ASCII,
    // stay dark. Each value is stored while the view lives and has to be picked up at once.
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
    // appear() starts exactly one wait, the restore watch, so the front of the list is known to be
    // it.
    ASSERT_EQ(l.clock.waits.size(), 1u);
    std::shared_ptr<FakeClock::Wait> watch = l.clock.waits.front();
    EXPECT_FALSE(watch->cancelled);
    l.root.reset();
    EXPECT_TRUE(watch->cancelled) << "the root view cancels its watch as it goes";
    // Goes 800 ms past the limit with the root view already destroyed; a step that ran now would
    // act on an object that no longer exists.
    l.clock.advance(2000ms);
    // advance() empties the step of a wait it runs, so a step still in place proves it was not
    // called.
    EXPECT_TRUE(watch->step) << "the cancelled wait never runs";
}

namespace {

// Logs what the window asks of its session saving, and at each flush how many terminal
// panes had been shut down by then.
class LoggingPersistence final : public SessionPersistence {
public:
    // Keeps references only, so the log and the terminal factory must outlive the session that
    // owns this object.
    LoggingPersistence(QStringList& log, const test::FakeTerminalFactory& terminals) : m_log(log), m_terminals(terminals) {}
    QString snapshotPath() const override { return {}; }
    void restore(SessionStore&, WorkspaceList) override { m_log << QStringLiteral("restore"); }
    void observe(SessionStore&) override { m_log << QStringLiteral("observe"); }
    void flushNow(SessionStore&) override
    {
        // The shutdown count at the moment of the flush gives the order: 0 means saving came
        // before the first pane was closed.
        m_log << QStringLiteral("flush after %1 shutdowns").arg(m_terminals.shutdowns.size());
    }

private:
    QStringList& m_log;
    const test::FakeTerminalFactory& m_terminals;
};

// A signed-in window with one terminal pane, its saving logged.
struct LoggedWindow {
    // The log, terminals and stores come before the launch, which is destroyed first and may still
    // write to them as it goes.
    QStringList log;
    std::shared_ptr<test::FakeTerminalFactory> terminals = std::make_shared<test::FakeTerminalFactory>();
    QTemporaryDir data;
    WorkspaceStore workspaces{data.path()};
    std::unique_ptr<Launch> launch;

    LoggedWindow()
    {
        AppSession::Stores stores{&workspaces};
        stores.sessionSnapshotPath = data.filePath(QStringLiteral("session.json"));
        // Takes the place of the file-based saving; its arguments are ignored, so the snapshot
        // path set above is never read or written here.
        stores.sessionPersistence = [this](const QString&, ContinuityCheck, const AgentResumeTranscripts&) {
            return std::make_unique<LoggingPersistence>(log, *terminals);
        };
        // The same factory goes to the launch and to the log, so the shutdowns counted at a flush
        // are those of this window's panes.
        launch = std::make_unique<Launch>(AppFlavor::standard, QStringLiteral("key"), stores, terminals);
        // Stops before the reveal, so each test can look at the log while the splash still hides
        // the window.
        launch->root->appear();
        launch->finishRestore(Phase::signedIn);
    }
    // Needs a session, so prepareReveal() must have been called. A failed assertion returns from
    // this helper only and the calling test goes on.
    void openPane()
    {
        SessionStore& store = launch->root->session()->sessionStore();
        LiveTerminal* pane = store.openTerminal(CodingAgent::shell, test::workspaceAt(data.path()));
        ASSERT_NE(pane, nullptr);
        // The new pane is entered in a tab by hand, under the folder's path as the workspace ID.
        store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(data.path(), pane->id()); });
    }
};

} // namespace

// The window is restored and then observed as the signed-in surface appears, not before;
// quitting saves before any pane is shut down, and signing out touches neither.
TEST(RootViewSessionSaving, RestoresOnAppearingAndSavesBeforeClosingPanes)
{
    {
        // The inner block ends this window completely before the second one is built.
        LoggedWindow w;
        EXPECT_TRUE(w.log.isEmpty()) << "nothing is restored behind the splash";
        w.launch->root->prepareReveal();
        ASSERT_NE(w.launch->root->session(), nullptr);
        EXPECT_EQ(w.log, (QStringList{"restore", "observe"}));
        w.openPane();
        // The window was never shown through didAppear(), so this call does the work itself: it
        // saves with 0 panes closed and then shuts down the one pane.
        w.launch->root->closeAllPanes();
        EXPECT_EQ(w.log, (QStringList{"restore", "observe", "flush after 0 shutdowns"}));
        EXPECT_EQ(w.terminals->shutdowns.size(), 1);
    }
    LoggedWindow w;
    w.launch->root->prepareReveal();
    w.openPane();
    w.launch->auth.setPhase(Phase::signedOut);
    EXPECT_EQ(w.log, (QStringList{"restore", "observe"}));
    EXPECT_EQ(w.terminals->shutdowns.size(), 0) << "the panes outlive the account session";
}

// Once shown, the window's own quit hook saves and then ends the panes, with the scheduler
// stopped between; a sign-out before that stops nothing: local work runs without an account.
TEST(RootViewSessionSaving, SignOutKeepsTheSessionRunningAndTheQuitHookEndsIt)
{
    LoggedWindow w;
    w.launch->root->prepareReveal();
    // Both pointers are borrowed from the window and are read again after the sign-out and the
    // quit hooks, which works because neither destroys the session.
    AppSession* session = w.launch->root->session();
    ASSERT_NE(session, nullptr);
    RoutineScheduler* scheduler = session->routineScheduler();
    ASSERT_NE(scheduler, nullptr);
    w.openPane();
    // From here on the window's own quit hook is in charge of saving and closing.
    w.launch->root->content()->didAppear();
    w.launch->auth.setPhase(Phase::signedOut);
    EXPECT_EQ(w.launch->root->session(), session);
    EXPECT_TRUE(scheduler->isArmed()) << "routines keep firing after a sign-out";
    EXPECT_EQ(w.terminals->shutdowns.size(), 0);

    w.launch->root->closeAllPanes(); // the app's fallback hook: the shown window's own does it
    EXPECT_EQ(w.terminals->shutdowns.size(), 0);
    AppDelegate::runTerminationHooks();
    // A single flush in the log shows that the skipped closeAllPanes() and the hook did not both
    // save.
    EXPECT_EQ(w.log, (QStringList{"restore", "observe", "flush after 0 shutdowns"}));
    EXPECT_EQ(w.terminals->shutdowns.size(), 1);
    EXPECT_FALSE(scheduler->isArmed());
}

// The same over a real shell on a pseudo-terminal: the sign-out sends it nothing, so it still
// runs well after, and routines stay armed; the quit then ends its process group.
TEST(RootViewSessionSaving, ARealShellOutlivesTheSignOutButNotTheQuit)
{
    QTemporaryDir data;
    WorkspaceStore workspaces(data.path());
    AppSession::Stores stores{&workspaces};
    stores.sessionSnapshotPath = data.filePath(QStringLiteral("session.json"));
    TerminalSessionServices services = TerminalSessionServices::standard();
    // A fixed shell, so the outcome does not depend on the login shell of whoever runs the tests.
    services.loginShell = [] { return QStringLiteral("/bin/sh"); };
    services.hooks = nullptr;
    Launch l(AppFlavor::standard, QStringLiteral("key"), stores, std::make_shared<TerminalSessionFactory>(services));
    l.root->appear();
    l.finishRestore(Phase::signedIn);
    l.root->prepareReveal();
    ASSERT_NE(l.root->session(), nullptr);
    // Registers the quit hook that runTerminationHooks() relies on further down.
    l.root->content()->didAppear();
    RoutineScheduler* scheduler = l.root->session()->routineScheduler();
    ASSERT_NE(scheduler, nullptr);
    LiveTerminal* pane = l.root->session()->sessionStore().openTerminal(CodingAgent::shell, test::workspaceAt(data.path()));
    ASSERT_NE(pane, nullptr);
    // Output from the pane shows that the shell has really started before its process ID is asked
    // for.
    ASSERT_TRUE(test::waitFor([&] { return pane->hasReceivedOutput(); }, 15000));
    const pid_t shell = test::TerminalFleet::shellPid(pane);
    // kill() gives 0, -1 and their like special meanings, so the probes below speak of this one
    // shell only when its ID is above 1.
    ASSERT_GT(shell, 1);

    l.auth.setPhase(Phase::signedOut);
    // The condition is never true, so this waits out the full 300 ms and gives a late signal time
    // to arrive.
    test::waitFor([] { return false; }, 300);
    // Signal 0 delivers nothing and only asks whether the process can be found.
    EXPECT_EQ(::kill(shell, 0), 0) << "the shell was ended by the sign-out";
    EXPECT_TRUE(scheduler->isArmed());

    AppDelegate::runTerminationHooks();
    EXPECT_TRUE(test::waitFor([&] {
        int status = 0;
        // Collects the shell without blocking once it has ended. Until then an ended child still
        // counts as a member of its group, and the group probe would keep finding it.
        waitpid(shell, &status, WNOHANG);
        // The negative ID addresses the whole process group: ESRCH means no member is left, the
        // shell's own children included.
        return ::kill(-shell, 0) == -1 && errno == ESRCH;
    }, 2000));
}

// A damaged session.json is set aside and the window starts empty with the reason on the
// warning line over the pane area, which the user can dismiss.
TEST(RootViewSessionSaving, ADamagedSessionFileShowsItsWarning)
{
    QTemporaryDir data;
    QFile damaged(data.filePath(QStringLiteral("session.json")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Valid JSON up to the point where it breaks off inside the tab list, like a write that was
    // cut short.
    damaged.write("{\"schemaVersion\": 1, \"tabs\": [");
    // Closing writes out the buffered text, so the window finds the broken content on disk.
    damaged.close();
    WorkspaceStore workspaces(data.path());
    AppSession::Stores stores{&workspaces};
    stores.sessionSnapshotPath = damaged.fileName();
    Launch l(AppFlavor::standard, QStringLiteral("key"), stores);
    l.root->appear();
    l.finishRestore(Phase::signedIn);
    l.root->prepareReveal();
    QObject* persistence = l.root->sessionPersistence();
    ASSERT_NE(persistence, nullptr);
    const QString expected = QStringLiteral("session.json couldn't be read. The original was preserved and the app started fresh.");
    // The file is read after the reveal has returned, so the message has to be waited for; if it
    // does not come, the text shown instead is printed.
    ASSERT_TRUE(test::waitFor([&] { return persistence->property("shownError").toString() == expected; }))
        << persistence->property("shownError").toString().toStdString();
    EXPECT_TRUE(l.root->session()->sessionStore().ledger().tabs().isEmpty());
    // Dismissing clears only the line on show. The last error keeps its text, so the reason is not
    // lost.
    QMetaObject::invokeMethod(persistence, "dismissError");
    EXPECT_EQ(persistence->property("shownError").toString(), QString());
    EXPECT_EQ(persistence->property("lastError").toString(), expected);
}

// A terminal-only agent's terminals run in its home folder, which is no listed workspace:
// they come back after a quit and a start like any workspace's, and stop coming back once
// the agent is deleted.
TEST(RootViewSessionSaving, AnAgentsHomeTabComesBackAfterAQuitAndGoesWithTheAgent)
{
    QTemporaryDir data;
    WorkspaceStore workspaces(data.filePath(QStringLiteral("workspaces")));
    QStringList journal;
    test::FakeProfileStore profiles(journal);
    test::FakeMindStore minds(data.filePath(QStringLiteral("Agents")));
    const AgentProfileSummary agent{QUuid::createUuid(), QStringLiteral("Gem"), CodingAgent::gemini, QStringLiteral("Brief")};
    profiles.add(agent);
    // Derived from the agent's ID and name under the agents' folder. It is not added to the
    // workspace store, so only the agent's profile can make the tab's workspace known again.
    const Workspace home = agentHomeWorkspace(minds.base(), agent.id, agent.name);
    minds.prepareHome(home.path);
    AppSession::Stores stores{&workspaces};
    stores.profileStore = &profiles;
    stores.mindStore = &minds;
    stores.sessionSnapshotPath = data.filePath(QStringLiteral("session.json"));

    // One run of the window: shown, restored, `use` on its panes, then quit (saved, closed).
    const auto runWindow = [&](const std::function<void(SessionStore&)>& use) {
        // Every run has a new launch, new preferences and new fake terminals. What can carry a tab
        // from one run to the next is the session file, whose path the runs share along with the
        // stores.
        Launch l(AppFlavor::standard, QStringLiteral("key"), stores, std::make_shared<test::FakeTerminalFactory>());
        l.root->appear();
        l.finishRestore(Phase::signedIn);
        l.root->prepareReveal();
        ASSERT_NE(l.root->session(), nullptr);
        SessionStore& store = l.root->session()->sessionStore();
        // The real controller is needed here, as its restore and its writes are part of what is
        // tested.
        auto* controller = qobject_cast<SessionPersistenceController*>(store.sessionPersistence());
        ASSERT_NE(controller, nullptr);
        // The restore finishes in a later turn. Using the store earlier could find it empty, or
        // add a pane in the middle of the restore.
        ASSERT_TRUE(test::waitFor([&] { return controller->didRestore() && !controller->isRestoring(); }, 5000));
        use(store);
        l.root->closeAllPanes();
        // Must come while the launch still lives and before the next run starts, so that the next
        // window reads a finished file.
        controller->waitForWrites();
    };

    runWindow([&](SessionStore& store) {
        LiveTerminal* pane = store.openTerminal(CodingAgent::gemini, home, QStringLiteral("Brief"));
        ASSERT_NE(pane, nullptr);
        // Ties the pane to the agent. The next run checks that this ID came back with the tab and
        // the agent kind.
        pane->setProfileID(agent.id);
        store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(home.id(), pane->id()); });
    });
    runWindow([&](SessionStore& store) {
        ASSERT_EQ(store.ledger().tabs(home.id()).size(), 1) << "the home tab came back";
        ASSERT_EQ(store.sessions().size(), 1);
        EXPECT_EQ(store.sessions().front()->agent(), CodingAgent::gemini);
        EXPECT_EQ(store.sessions().front()->profileID(), agent.id);
    });
    // Deletes the agent between two runs. The session file was last saved with the tab open, so
    // the missing profile is what keeps the tab and its terminal from returning.
    profiles.list.clear();
    runWindow([&](SessionStore& store) {
        EXPECT_TRUE(store.ledger().tabs(home.id()).isEmpty()) << "a deleted agent's home is no workspace";
        EXPECT_TRUE(store.sessions().isEmpty());
    });
}
