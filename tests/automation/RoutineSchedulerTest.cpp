// The scheduler's waits, passes and re-arms over the real routine store on a temp folder,
// with the sleep and the clock in the test's hands; and one real continuous-clock wait.
#include "automation/RoutineScheduler.h"
#include "automation/RoutineStore.h"
#include "chat/ChatStoreFakes.h"
#include "support/EventLoopWait.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace qv;
using namespace std::chrono_literals;

namespace {

const QUuid kAgent = QUuid::fromString(QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001"));
const QUuid kOtherAgent = QUuid::fromString(QStringLiteral("0A1B2C3D-0000-4000-8000-000000000002"));
const QDateTime kStart = QDateTime::fromString(QStringLiteral("2026-03-02T09:00:00Z"), Qt::ISODate);

// The chat tests' waits that end only when the test says so, as the scheduler's sleep.
struct FakeSleep : test::FakeTimers {
    ContinuousSleep sleep() { return work(); }
    std::vector<std::shared_ptr<Wait>> live() const
    {
        std::vector<std::shared_ptr<Wait>> out;
        for (const auto& w : waits)
            if (!w->cancelled && !w->ran)
                out.push_back(w);
        return out;
    }
    // The one live wait's delay in seconds; fails the test when there is not exactly one.
    double pending() const
    {
        const auto open = live();
        EXPECT_EQ(open.size(), 1u);
        return open.empty() ? -1 : double(open.front()->delay.count()) / 1000.0;
    }
};

class RoutineSchedulerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<RoutineStore>(dir.filePath(QStringLiteral("routines.json")));
        scheduler = makeScheduler();
        scheduler->run = [this](const Routine& r) {
            fired.append(r.name);
            firedAt.append(now);
            return RoutineFireResult::started(threadFor);
        };
    }

    std::unique_ptr<RoutineScheduler> makeScheduler()
    {
        return std::make_unique<RoutineScheduler>(
            *store, RoutineScheduler::Environment{sleeps.sleep(), [this] { return now; }, [this] { return zone; }});
    }

    QTimeZone zone = QTimeZone::utc();

    Routine add(const QString& name, const QDateTime& next, const QUuid& agent = kAgent, bool enabled = true)
    {
        Routine r;
        r.id = QUuid::createUuid();
        r.agentID = agent;
        r.name = name;
        r.prompt = QStringLiteral("Do the work.");
        r.cadence = RoutineCadence::interval(3600);
        r.enabled = enabled;
        r.createdAt = kStart.addDays(-1);
        r.nextRunAt = next;
        const auto created = store->create(r);
        EXPECT_TRUE(created.has_value());
        return r;
    }

    Routine stored(const QUuid& id) const
    {
        for (const Routine& r : store->routines())
            if (r.id == id)
                return r;
        ADD_FAILURE() << "routine gone";
        return {};
    }

    QList<RecordingAnalyticsBackend::CaptureCall> firedEvents() const
    {
        QList<RecordingAnalyticsBackend::CaptureCall> out;
        for (const auto& call : analytics->captures())
            if (call.event == QStringLiteral("routine_fired"))
                out.append(call);
        return out;
    }

    // Lets the clock move on by the live wait and ends it.
    void wakeUp()
    {
        const auto open = sleeps.live();
        ASSERT_EQ(open.size(), 1u);
        now = now.addMSecs(open.front()->delay.count());
        open.front()->ran = true;
        open.front()->work();
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingAnalyticsBackend> analytics = std::make_shared<RecordingAnalyticsBackend>();
    Analytics::OverrideScope analyticsScope{analytics};
    FakeSleep sleeps;
    QDateTime now = kStart;
    std::unique_ptr<RoutineStore> store;
    std::unique_ptr<RoutineScheduler> scheduler;
    QStringList fired;
    QList<QDateTime> firedAt;
    QUuid threadFor = QUuid::createUuid();
};

TEST(RoutineSchedulerIntervals, ArmingWaitsAtLeastThirtySecondsAndEveryPathAtMostAnHour)
{
    struct Case {
        std::optional<double> dueIn; // none: no enabled routine
        double arming;
        double rearming;
    };
    const Case cases[] = {
        {std::nullopt, 3600, 3600}, {-120, 30, 30}, {0, 30, 30},       {10, 30, 10},
        {29.9, 30, 29.9},           {30, 30, 30},   {3600, 3600, 3600}, {3601, 3600, 3600},
    };
    for (const Case& c : cases) {
        std::optional<QDateTime> soonest;
        if (c.dueIn)
            soonest = kStart.addMSecs(qint64(*c.dueIn * 1000));
        EXPECT_DOUBLE_EQ(RoutineScheduler::sleepInterval(soonest, kStart, true), c.arming) << c.dueIn.value_or(-1);
        EXPECT_DOUBLE_EQ(RoutineScheduler::sleepInterval(soonest, kStart, false), c.rearming) << c.dueIn.value_or(-1);
    }
}

TEST(RoutineSchedulerIntervals, SoonestIgnoresPausedRoutines)
{
    Routine on;
    on.nextRunAt = kStart.addSecs(600);
    Routine paused;
    paused.enabled = false;
    paused.nextRunAt = kStart.addSecs(60);
    EXPECT_EQ(RoutineScheduler::soonestNextRun({paused, on}), on.nextRunAt);
    EXPECT_EQ(RoutineScheduler::soonestNextRun({paused}), std::nullopt);
}

TEST_F(RoutineSchedulerTest, WithNothingEnabledItWakesHourlyAndDoesNothing)
{
    add(QStringLiteral("Paused"), kStart.addSecs(-60), kAgent, false);
    scheduler->arm();
    EXPECT_DOUBLE_EQ(sleeps.pending(), 3600);
    wakeUp();
    wakeUp();
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_DOUBLE_EQ(sleeps.pending(), 3600);
    EXPECT_EQ(scheduler->rearmCount(), 0);
}

TEST_F(RoutineSchedulerTest, ARoutineMissedWhileClosedFiresOnceThirtySecondsAfterArming)
{
    const Routine missed = add(QStringLiteral("Inbox sweep"), kStart.addSecs(-5 * 3600));
    scheduler->arm();
    EXPECT_EQ(scheduler->armedSleepInterval(), 30.0);
    wakeUp();

    EXPECT_EQ(fired, QStringList{QStringLiteral("Inbox sweep")});
    const Routine after = stored(missed.id);
    EXPECT_EQ(after.lastRunAt, kStart.addSecs(30));
    EXPECT_EQ(after.nextRunAt, kStart.addSecs(30 + 3600));
    EXPECT_EQ(after.lastRunThreadID, threadFor);
    EXPECT_EQ(after.lastError, std::nullopt);
    ASSERT_EQ(firedEvents().size(), 1);
    EXPECT_EQ(firedEvents().first().properties,
              (AnalyticsProperties{{QStringLiteral("trigger"), AnalyticsValue::string("schedule")}}));

    // The pass's saves re-armed the wait from the routines as they stand after it.
    EXPECT_DOUBLE_EQ(sleeps.pending(), 3600);
    wakeUp();
    EXPECT_EQ(fired.size(), 2);
}

TEST_F(RoutineSchedulerTest, ARoutineSoonDueWaitsThirtySecondsWhenArmedButExactlyWhenReachedByAChange)
{
    add(QStringLiteral("Soon"), kStart.addSecs(10));
    scheduler->arm();
    EXPECT_DOUBLE_EQ(sleeps.pending(), 30);

    add(QStringLiteral("Later"), kStart.addSecs(7200));
    EXPECT_EQ(scheduler->rearmCount(), 1);
    EXPECT_DOUBLE_EQ(sleeps.pending(), 10);
    EXPECT_EQ(scheduler->armedSleepInterval(), 10.0);
}

TEST_F(RoutineSchedulerTest, ABusyAgentsRoutineStaysDueUntilTheAgentIsFree)
{
    bool busy = true;
    scheduler->isAgentBusy = [&](const QUuid& agent) { return agent == kAgent && busy; };
    const Routine waiting = add(QStringLiteral("Standup"), kStart.addSecs(-60));
    const Routine other = add(QStringLiteral("Other"), kStart.addSecs(-60), kOtherAgent);
    scheduler->arm();
    wakeUp();
    EXPECT_EQ(fired, QStringList{QStringLiteral("Other")});
    const Routine untouched = stored(waiting.id);
    EXPECT_EQ(untouched.lastRunAt, std::nullopt);
    EXPECT_EQ(untouched.nextRunAt, waiting.nextRunAt);
    EXPECT_DOUBLE_EQ(sleeps.pending(), 30);

    wakeUp();
    EXPECT_EQ(fired.size(), 1);
    busy = false;
    wakeUp();
    EXPECT_EQ(fired.last(), QStringLiteral("Standup"));
    EXPECT_EQ(stored(waiting.id).lastRunAt, kStart.addSecs(90));
    EXPECT_EQ(stored(other.id).lastRunAt, kStart.addSecs(30));
}

TEST_F(RoutineSchedulerTest, TwoRoutinesOfOneAgentInOnePassStartOneChatAtATime)
{
    int running = 0;
    scheduler->isAgentBusy = [&](const QUuid&) { return running > 0; };
    scheduler->run = [&](const Routine& r) {
        fired.append(r.name);
        ++running; // starting the turn marks the new thread running
        return RoutineFireResult::started(QUuid::createUuid());
    };
    add(QStringLiteral("First"), kStart.addSecs(-60));
    add(QStringLiteral("Second"), kStart.addSecs(-60));
    scheduler->arm();
    wakeUp();
    EXPECT_EQ(fired, QStringList{QStringLiteral("First")});
    running = 0;
    wakeUp();
    EXPECT_EQ(fired, (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
}

TEST_F(RoutineSchedulerTest, RunNowFiresAPausedRoutineWithEveryOtherDueOneInTheSameCall)
{
    const Routine paused = add(QStringLiteral("Paused"), kStart.addSecs(7200), kAgent, false);
    add(QStringLiteral("Overdue"), kStart.addSecs(-1), kOtherAgent);
    add(QStringLiteral("Future"), kStart.addSecs(600), kOtherAgent);
    scheduler->arm();
    ASSERT_TRUE(store->queueRunNow(paused.id, now));
    scheduler->runNow(now, QStringLiteral("manual"));

    EXPECT_EQ(fired, (QStringList{QStringLiteral("Paused"), QStringLiteral("Overdue")}));
    EXPECT_TRUE(stored(paused.id).enabled);
    ASSERT_EQ(firedEvents().size(), 2);
    EXPECT_EQ(firedEvents().last().properties.value(QStringLiteral("trigger")), AnalyticsValue::string("manual"));
}

TEST_F(RoutineSchedulerTest, RunNowWhileTheAgentIsBusyLeavesTheRoutineDueForALaterWake)
{
    bool busy = true;
    scheduler->isAgentBusy = [&](const QUuid&) { return busy; };
    const Routine paused = add(QStringLiteral("Paused"), kStart.addSecs(7200), kAgent, false);
    scheduler->arm();
    ASSERT_TRUE(store->queueRunNow(paused.id, now));
    scheduler->runNow(now, QStringLiteral("manual"));
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_TRUE(stored(paused.id).enabled);
    // The queued run re-armed the wait with the overdue interval.
    EXPECT_DOUBLE_EQ(sleeps.pending(), 30);
    busy = false;
    wakeUp();
    EXPECT_EQ(fired, QStringList{QStringLiteral("Paused")});
}

TEST_F(RoutineSchedulerTest, OutcomesAreRecordedAndARoutineThatCannotBeMarkedIsNotRun)
{
    const Routine first = add(QStringLiteral("First"), kStart.addSecs(-60));
    const Routine second = add(QStringLiteral("Second"), kStart.addSecs(-60), kOtherAgent);
    // The first run removes the second, so marking the second fails and it never starts.
    scheduler->run = [&](const Routine& r) {
        fired.append(r.name);
        store->remove(second.id);
        return RoutineFireResult::failed(RoutineScheduler::kAgentGoneText);
    };
    scheduler->runNow(now, QStringLiteral("manual"));
    EXPECT_EQ(fired, QStringList{QStringLiteral("First")});
    const Routine after = stored(first.id);
    EXPECT_EQ(after.lastError, RoutineScheduler::kAgentGoneText);
    EXPECT_EQ(after.lastRunThreadID, std::nullopt);
    EXPECT_EQ(after.nextRunAt, kStart.addSecs(3600)); // keeps its cadence
    EXPECT_EQ(firedEvents().size(), 1);
}

TEST_F(RoutineSchedulerTest, WithoutARunnerEveryDueRoutineRecordsNoRunner)
{
    auto bare = makeScheduler();
    const Routine a = add(QStringLiteral("A"), kStart.addSecs(-60));
    const Routine b = add(QStringLiteral("B"), kStart.addSecs(-60), kOtherAgent);
    bare->runNow(now, QStringLiteral("manual"));
    for (const QUuid& id : {a.id, b.id}) {
        EXPECT_EQ(stored(id).lastError, QStringLiteral("No runner."));
        EXPECT_EQ(stored(id).lastRunAt, now);
    }
}

TEST_F(RoutineSchedulerTest, StoppedOrIdleItIgnoresChangesAndRunNowRearmsNothing)
{
    scheduler->arm();
    scheduler->stop();
    EXPECT_FALSE(scheduler->isArmed());
    EXPECT_TRUE(sleeps.live().empty());
    add(QStringLiteral("Due"), kStart.addSecs(-60));
    EXPECT_TRUE(sleeps.live().empty());
    EXPECT_EQ(scheduler->rearmCount(), 0);

    scheduler->runNow(now, QStringLiteral("manual"));
    EXPECT_EQ(fired, QStringList{QStringLiteral("Due")});
    EXPECT_TRUE(sleeps.live().empty());
    scheduler->stop(); // idle: nothing changes
    EXPECT_FALSE(scheduler->isArmed());
}

TEST_F(RoutineSchedulerTest, ARearmInsideAPassEndsTheOldLoopAndLeavesOneWait)
{
    add(QStringLiteral("A"), kStart.addSecs(-60));
    add(QStringLiteral("B"), kStart.addSecs(-60), kOtherAgent);
    scheduler->arm();
    const auto first = sleeps.live().front();
    wakeUp();
    // Each mark and record saved and re-armed, inside the pass of the wait that ended.
    EXPECT_EQ(scheduler->rearmCount(), 4);
    EXPECT_FALSE(first->cancelled); // its wait had already ended; only its task was flagged
    EXPECT_DOUBLE_EQ(sleeps.pending(), 3600);
    // A late delivery of any cancelled wait does nothing.
    for (const auto& wait : sleeps.waits)
        if (wait->cancelled)
            wait->work();
    EXPECT_EQ(fired.size(), 2);
    EXPECT_EQ(sleeps.live().size(), 1u);
}

TEST_F(RoutineSchedulerTest, AReleasedSchedulerIgnoresItsWaitAndTheStore)
{
    add(QStringLiteral("Due"), kStart.addSecs(-60));
    scheduler->arm();
    const auto wait = sleeps.live().front();
    scheduler.reset();
    EXPECT_TRUE(wait->cancelled);
    wait->work();
    add(QStringLiteral("Another"), kStart.addSecs(60));
    EXPECT_TRUE(fired.isEmpty());
}

// The zone is read at every pass: a changed zone moves the next runs of clock routines to
// their times in it, and the wait with them; an interval or an overdue routine keeps its run.
TEST_F(RoutineSchedulerTest, ClockRoutinesFollowAChangeOfZone)
{
    const auto utc = [](const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); };
    zone = QTimeZone("Europe/Berlin"); // 10:00 there at the start
    Routine daily = add(QStringLiteral("Standup"), kStart);
    ASSERT_TRUE(store->remove(daily.id));
    daily.id = QUuid::createUuid();
    daily.cadence = RoutineCadence::clock(11, 0);
    daily.nextRunAt = daily.cadence.nextRun(kStart, zone);
    ASSERT_TRUE(store->create(daily));
    ASSERT_EQ(stored(daily.id).nextRunAt, utc("2026-03-02T10:00:00Z"));
    add(QStringLiteral("Hourly"), kStart.addSecs(1800));
    const Routine paused = add(QStringLiteral("Paused"), kStart.addSecs(-60), kAgent, false);
    scheduler->arm();

    // New York is five hours behind UTC: 11:00 there is 16:00 UTC. The next pass sees it.
    zone = QTimeZone("America/New_York");
    wakeUp();
    EXPECT_EQ(fired, QStringList{QStringLiteral("Hourly")});
    EXPECT_EQ(stored(daily.id).nextRunAt, utc("2026-03-02T16:00:00Z"));
    EXPECT_EQ(stored(paused.id).nextRunAt, kStart.addSecs(-60)) << "an overdue run keeps its turn";
    EXPECT_EQ(scheduler->zone(), zone);
    for (int i = 0; i < 12 && !fired.contains(QStringLiteral("Standup")); ++i)
        wakeUp();
    EXPECT_EQ(fired.count(QStringLiteral("Standup")), 1);
    EXPECT_EQ(firedAt.at(fired.indexOf(QStringLiteral("Standup"))), utc("2026-03-02T16:00:00Z"));
    EXPECT_EQ(stored(daily.id).nextRunAt, utc("2026-03-03T16:00:00Z"));

    // The same zone again moves nothing and writes nothing.
    const int rearms = scheduler->rearmCount();
    scheduler->followZone();
    EXPECT_EQ(scheduler->rearmCount(), rearms);
}

TEST(RoutineSchedulerRealClock, ARoutineDueInAFifthOfASecondFiresOnce)
{
    QTemporaryDir dir;
    RoutineStore store(dir.filePath(QStringLiteral("routines.json")));
    RoutineScheduler scheduler(store);
    int runs = 0;
    scheduler.run = [&](const Routine&) {
        ++runs;
        return RoutineFireResult::started(QUuid::createUuid());
    };
    scheduler.arm();
    EXPECT_EQ(scheduler.armedSleepInterval(), 3600.0);

    Routine r;
    r.id = QUuid::createUuid();
    r.agentID = kAgent;
    r.name = QStringLiteral("Soon");
    r.prompt = QStringLiteral("p");
    r.cadence = RoutineCadence::interval(900);
    r.createdAt = QDateTime::currentDateTimeUtc();
    r.nextRunAt = r.createdAt.addMSecs(200);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(store.create(r).has_value());
    EXPECT_LE(*scheduler.armedSleepInterval(), 0.2);

    EXPECT_TRUE(qv::test::waitFor([&] { return runs > 0; }, 5000));
    EXPECT_GE(clock.elapsed(), 150);
    qv::test::waitFor([] { return false; }, 400);
    EXPECT_EQ(runs, 1);
    EXPECT_GT(*scheduler.armedSleepInterval(), 800.0);
}

} // namespace
