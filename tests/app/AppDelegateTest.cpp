#include "base/Preferences.h"
#include "app/shell/AppDelegate.h"
#include "base/ContinuousTimer.h"
#include "app/shell/UpdateController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Stands in for the continuous clock: remembers the wait, fires or cancels it on demand.
struct FakeSleep {
    std::chrono::milliseconds requested{0};
    std::function<void()> pending;
    int cancels = 0;

    ContinuousSleep sleep()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> done) {
            requested = delay;
            pending = std::move(done);
            return std::function<void()>([this] {
                ++cancels;
                pending = nullptr;
            });
        };
    }
    void fire()
    {
        auto done = std::move(pending);
        pending = nullptr;
        if (done)
            done();
    }
};

struct DelegateFixture : ::testing::Test {
    QTemporaryDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("preferences.json"))};
    FakeSleep clock;
    int activations = 0;
    QStringList order;

    AppDelegate::Environment environment(bool updaterEnabled = true)
    {
        AppDelegate::Environment env;
        env.defaults = &defaults;
        env.updaterEnabled = updaterEnabled;
        env.sleep = clock.sleep();
        env.activateApplication = [this] { ++activations; };
        env.releaseFolderGrants = [this] { order << QStringLiteral("grants"); };
        env.stopMetricReports = [this] { order << QStringLiteral("metrics"); };
        return env;
    }

    void TearDown() override { AppDelegate::runTerminationHooks(); }
};

QVariantMap userInfo(const QVariant& recordID)
{
    return {{QStringLiteral("recordID"), recordID}};
}

} // namespace

TEST_F(DelegateFixture, AppearanceIsDarkUnlessExactlyLight)
{
    struct Case {
        std::optional<QString> stored;
        bool dark;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {QStringLiteral("light"), false},
        {QStringLiteral("Light"), true},
        {QStringLiteral("dark"), true},
        {QStringLiteral("sepia"), true},
    };
    for (const Case& c : cases) {
        if (c.stored)
            defaults.setText(QStringLiteral("qvone.appearance"), *c.stored);
        else
            defaults.remove(QStringLiteral("qvone.appearance"));
        AppDelegate delegate(environment());
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(delegate.isDarkAppearance(), c.dark) << (c.stored ? c.stored->toStdString() : "missing");
    }
}

TEST_F(DelegateFixture, LaunchRegistersTheAgentRunCategory)
{
    AppDelegate delegate(environment());
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.systemNotifications().categories(), QSet<QString>{QStringLiteral("ai.quorvantel.one.agent-run")});
}

TEST_F(DelegateFixture, UpdateCheckRunsTwentySecondsAfterLaunchUnlessTerminated)
{
    {
        AppDelegate delegate(environment(true));
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(clock.requested, std::chrono::milliseconds(20000));
        EXPECT_EQ(delegate.updater().backgroundChecks(), 0);
        clock.fire();
        EXPECT_EQ(delegate.updater().backgroundChecks(), 1);
        EXPECT_TRUE(delegate.updater().updaterStarted());
        EXPECT_FALSE(delegate.hasLaunchUpdateCheck());
    }
    {
        // Quitting within the 20 s: the sleeping check is cancelled and never runs.
        AppDelegate delegate(environment(true));
        delegate.applicationDidFinishLaunching();
        delegate.applicationShouldTerminate();
        EXPECT_EQ(clock.cancels, 1);
        EXPECT_FALSE(clock.pending);
        EXPECT_EQ(delegate.updater().backgroundChecks(), 0);
    }
    {
        // Without an updater the check does nothing.
        AppDelegate delegate(environment(false));
        EXPECT_FALSE(delegate.updater().hasUpdater());
        delegate.applicationDidFinishLaunching();
        clock.fire();
        EXPECT_EQ(delegate.updater().backgroundChecks(), 0);
        EXPECT_FALSE(delegate.updater().updaterStarted());
    }
}

TEST_F(DelegateFixture, CheckAfterTheDelegateWentAwayDoesNothing)
{
    auto* delegate = new AppDelegate(environment(true));
    delegate->applicationDidFinishLaunching();
    std::function<void()> orphan = clock.pending; // outlives the delegate
    int checks = 0;
    QObject::connect(&delegate->updater(), &UpdateController::backgroundCheckRequested, [&] { ++checks; });
    delete delegate;
    // The delegate cancels its wait as it goes...
    EXPECT_EQ(clock.cancels, 1);
    EXPECT_FALSE(clock.pending);
    // ...and a clock that fires anyway reaches nothing.
    ASSERT_TRUE(orphan);
    orphan();
    EXPECT_EQ(checks, 0);
}

TEST_F(DelegateFixture, TerminationRunsHooksOnceThenGrantsThenMetrics)
{
    AppDelegate delegate(environment());
    int first = 0, second = 0, removed = 0;
    AppDelegate::addTerminationHook([&] {
        ++first;
        order << QStringLiteral("hook");
        // A hook that registers another while running does not change the set being run.
        AppDelegate::addTerminationHook([&] { ++second; });
    });
    const QUuid gone = AppDelegate::addTerminationHook([&] { ++removed; });
    AppDelegate::addTerminationHook([&] { ++second; order << QStringLiteral("hook"); });
    AppDelegate::removeTerminationHook(gone);
    AppDelegate::removeTerminationHook(std::nullopt);
    AppDelegate::removeTerminationHook(QUuid::createUuid());
    EXPECT_EQ(AppDelegate::terminationHookCount(), 2);

    delegate.applicationShouldTerminate();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(order, (QStringList{QStringLiteral("hook"), QStringLiteral("hook"), QStringLiteral("grants"),
                                  QStringLiteral("metrics")}));
    // Only the hook registered during the run is left; a second request runs no old hook.
    EXPECT_EQ(AppDelegate::terminationHookCount(), 1);
    delegate.applicationShouldTerminate();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(AppDelegate::terminationHookCount(), 0);
}

TEST_F(DelegateFixture, FirstHooksRunBeforeEveryOtherInTheOrderTheyWereAdded)
{
    AppDelegate delegate(environment());
    for (int i = 0; i < 8; ++i)
        AppDelegate::addTerminationHook([&, i] { order << QStringLiteral("other %1").arg(i); });
    AppDelegate::addFirstTerminationHook([&] { order << QStringLiteral("first 1"); });
    const QUuid gone = AppDelegate::addFirstTerminationHook([&] { order << QStringLiteral("removed"); });
    AppDelegate::addFirstTerminationHook([&] { order << QStringLiteral("first 2"); });
    AppDelegate::removeTerminationHook(gone);
    EXPECT_EQ(AppDelegate::terminationHookCount(), 10);

    delegate.applicationShouldTerminate();
    QStringList expected{QStringLiteral("first 1"), QStringLiteral("first 2")};
    for (int i = 0; i < 8; ++i)
        expected << QStringLiteral("other %1").arg(i);
    expected << QStringLiteral("grants") << QStringLiteral("metrics");
    EXPECT_EQ(order, expected) << "every hook in the order it was added";
    EXPECT_FALSE(order.contains(QStringLiteral("removed")));
    EXPECT_EQ(AppDelegate::terminationHookCount(), 0);
}

TEST_F(DelegateFixture, ResponsesPublishOnlyWithAUUIDRecordID)
{
    AppDelegate delegate(environment());
    QSignalSpy published(&delegate.notificationResponses(), &NotificationResponseBroker::pendingChanged);
    const QUuid record = QUuid::createUuid();
    const QString recordText = record.toString(QUuid::WithoutBraces);

    struct Case {
        const char* what;
        QVariantMap info;
    };
    const Case unusable[] = {
        {"no recordID", {}},
        {"not text", userInfo(42)},
        {"text that is no UUID", userInfo(QStringLiteral("record-7"))},
        {"braced UUID", userInfo(record.toString(QUuid::WithBraces))},
    };
    for (const Case& c : unusable) {
        int completions = 0;
        delegate.didReceiveResponse(c.info, QStringLiteral("default"), [&] { ++completions; });
        EXPECT_EQ(completions, 1) << c.what; // completed at once
        QCoreApplication::processEvents();
        EXPECT_EQ(published.count(), 0) << c.what;
    }

    int completions = 0;
    delegate.didReceiveResponse(userInfo(recordText), QStringLiteral("default"), [&] { ++completions; });
    EXPECT_EQ(completions, 0); // handed to the main loop first
    QCoreApplication::processEvents();
    ASSERT_EQ(published.count(), 1);
    ASSERT_TRUE(delegate.notificationResponses().pending());
    const SystemNotificationResponse firstClick = *delegate.notificationResponses().pending();
    EXPECT_EQ(firstClick.recordID, record);
    EXPECT_EQ(firstClick.action, SystemNotificationResponseAction::open);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(completions, 1);

    delegate.didReceiveResponse(userInfo(recordText), QStringLiteral("default"));
    QCoreApplication::processEvents();
    EXPECT_NE(delegate.notificationResponses().pending()->id, firstClick.id);

    delegate.didReceiveResponse(userInfo(recordText), QStringLiteral("dismiss"));
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.notificationResponses().pending()->action, SystemNotificationResponseAction::dismiss);
    EXPECT_EQ(activations, 2); // dismissing does not bring the app forward
}

TEST_F(DelegateFixture, OpenResponseStillActivatesAndCompletesWhenTheDelegateIsGone)
{
    auto* delegate = new AppDelegate(environment());
    int completions = 0;
    delegate->didReceiveResponse(userInfo(QUuid::createUuid().toString(QUuid::WithoutBraces)), QStringLiteral("other"),
                                 [&] { ++completions; });
    delete delegate;
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(completions, 1);
}

TEST_F(DelegateFixture, ServiceSignalsOfOurBannersBecomeResponses)
{
    AppDelegate delegate(environment());
    SystemNotificationClient& client = delegate.systemNotifications();
    const QUuid record = QUuid::createUuid();
    client.rememberDelivered(7, userInfo(record.toString(QUuid::WithoutBraces)));
    client.rememberDelivered(8, userInfo(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    QSignalSpy published(&delegate.notificationResponses(), &NotificationResponseBroker::pendingChanged);

    client.handleAction(99, QStringLiteral("default")); // not ours
    client.handleAction(7, QStringLiteral("default"));
    client.handleClosed(7, 2); // the close that follows a click is no dismissal
    client.handleClosed(8, 1); // expired
    QCoreApplication::processEvents();
    ASSERT_EQ(published.count(), 1);
    EXPECT_EQ(delegate.notificationResponses().pending()->recordID, record);

    client.rememberDelivered(9, userInfo(record.toString(QUuid::WithoutBraces)));
    client.handleClosed(9, 2);
    QCoreApplication::processEvents();
    ASSERT_EQ(published.count(), 2);
    EXPECT_EQ(delegate.notificationResponses().pending()->action, SystemNotificationResponseAction::dismiss);
}

TEST(ContinuousTimer, FiresOnTheContinuousClockAndNotAfterCancel)
{
    ContinuousTimer timer;
    int fired = 0;
    ASSERT_TRUE(timer.start(std::chrono::milliseconds(5), [&] { ++fired; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));
    EXPECT_FALSE(timer.isActive());

    ContinuousTimer cancelled;
    int late = 0;
    ASSERT_TRUE(cancelled.start(std::chrono::milliseconds(1), [&] { ++late; }));
    cancelled.cancel();
    ContinuousTimer witness; // fires later than the cancelled one would have
    int witnessed = 0;
    witness.start(std::chrono::milliseconds(30), [&] { ++witnessed; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return witnessed == 1; }, 5000));
    EXPECT_EQ(late, 0);

    // Through the delegate's interface, the returned operation cancels.
    int viaSleep = 0;
    auto cancel = continuousSleep()(std::chrono::milliseconds(1), [&] { ++viaSleep; });
    cancel();
    witnessed = 0;
    witness.start(std::chrono::milliseconds(30), [&] { ++witnessed; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return witnessed == 1; }, 5000));
    EXPECT_EQ(viaSleep, 0);
}
