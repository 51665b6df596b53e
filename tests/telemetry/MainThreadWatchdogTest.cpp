// The watchdog's judgement on an injected clock, and on a real event loop.
#include "support/EventLoopWait.h"
#include "telemetry/MainThreadWatchdog.h"
#include "telemetry/PerfClock.h"
#include "telemetry/PerfSampler.h"
#include "telemetry/PerfSignpostID.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qv;

namespace {

// Tests the watchdog by hand, with g_now as its clock and direct calls to check, and then live on
// a running event loop with its default clock. A beat records the time and whether the thread is
// busy; a check opens a stall when a busy beat is too old, and the check after a newer beat closes
// it and hands one hang to the Hangs list. The sampler holds the stack of open intervals from
// which a hang takes its name.
std::atomic<uint64_t> g_now{0};
uint64_t fakeNow() { return g_now.load(); }

constexpr uint64_t ms(uint64_t n) { return n * 1'000'000; }

// Reports may arrive on a thread other than the test's, so the list is touched only under the
// lock, and copy hands out a snapshot that can be examined without it.
struct Hangs {
    std::mutex lock;
    std::vector<PerfHangSummary::Hang> list;
    void add(const PerfHangSummary::Hang& h)
    {
        std::lock_guard guard(lock);
        list.push_back(h);
    }
    std::vector<PerfHangSummary::Hang> copy()
    {
        std::lock_guard guard(lock);
        return list;
    }
};

// A watchdog that is not started, so it judges only when a test calls checkAt. The sampler and the
// list are declared before the watchdog because its initializer uses both and members are built in
// declaration order. State carries an open stall from one check to the next.
struct Fixture {
    PerfSampler sampler;
    std::shared_ptr<Hangs> hangs = std::make_shared<Hangs>();
    MainThreadWatchdog watchdog{[h = hangs](const PerfHangSummary::Hang& hang) { h->add(hang); }, sampler, &fakeNow};
    MainThreadWatchdog::WatchState state;

    void beatAt(uint64_t at, bool busy)
    {
        // noteActivity is given no time, so the clock has to be set before the call.
        g_now = at;
        watchdog.noteActivity(busy);
    }
    void checkAt(uint64_t now)
    {
        g_now = now;
        watchdog.check(state);
    }
};

} // namespace

TEST(MainThreadWatchdog, JudgesOnlyABusyBeatAQuarterSecondOld)
{
    // The limit is inclusive: a busy beat is fine at 249 ms and stalled at 250. A beat that says
    // the thread is waiting for events does not stall at any age listed here.
    struct Case {
        const char* name;
        bool beat;
        bool busy;
        uint64_t age;
        bool stalled;
    } cases[] = {
        {"no activity yet", false, true, ms(10'000), false},
        {"busy 249 ms", true, true, ms(249), false},
        {"busy 250 ms", true, true, ms(250), true},
        {"busy a minute", true, true, ms(60'000), true},
        {"waiting for events a minute", true, false, ms(60'000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.beat)
            f.beatAt(ms(1000), c.busy);
        f.checkAt(ms(1000) + c.age);
        EXPECT_EQ(f.state.stallStart != 0, c.stalled);
        // Even an open stall is not reported yet, because its length is unknown until another beat
        // arrives.
        EXPECT_TRUE(f.hangs->copy().empty());
    }
}

TEST(MainThreadWatchdog, ReportsAStallOnceWhenTheNextBeatEndsIt)
{
    Fixture f;
    f.sampler.pushMainInterval(rawValue(PerfSignpostID::storeLoad));
    f.beatAt(ms(1000), true);
    f.checkAt(ms(1300));
    f.checkAt(ms(1350)); // still stalled: nothing new
    EXPECT_TRUE(f.hangs->copy().empty());
    // The interval closes during the stall; the name was taken when it was noticed.
    f.sampler.popMainInterval(rawValue(PerfSignpostID::storeLoad));
    f.beatAt(ms(1420), false);
    // The length runs from beat to beat, 1420 - 1000 = 420 ms, whatever the times of the checks
    // that noticed the stall (1300) and its end (1430). The check at 1480 must not report it
    // again.
    f.checkAt(ms(1430));
    f.checkAt(ms(1480));
    const auto hangs = f.hangs->copy();
    ASSERT_EQ(hangs.size(), 1u);
    EXPECT_DOUBLE_EQ(hangs[0].durationMs, 420.0);
    EXPECT_EQ(hangs[0].during, QStringLiteral("store.load"));
    EXPECT_EQ(f.state.stallStart, 0u);

    // A busy beat (the next event) ends a stall as well.
    f.beatAt(ms(2000), true);
    f.checkAt(ms(2300));
    f.beatAt(ms(2310), true);
    // The beat at 2310 closes the stall at 310 ms and is itself only 10 ms old here, so no new
    // stall opens.
    f.checkAt(ms(2320));
    ASSERT_EQ(f.hangs->copy().size(), 2u);
    EXPECT_DOUBLE_EQ(f.hangs->copy()[1].durationMs, 310.0);
}

TEST(MainThreadWatchdog, NamesTheInnermostOpenMainThreadInterval)
{
    struct Case {
        const char* name;
        // Pushed from first to last, so the last entry is the innermost interval.
        std::vector<uint16_t> stack;
        std::optional<QString> during;
    } cases[] = {
        {"empty stack", {}, std::nullopt},
        {"innermost wins", {rawValue(PerfSignpostID::storeLoad), rawValue(PerfSignpostID::ptySpawn)}, QStringLiteral("pty.spawn")},
        {"past the name table", {rawValue(PerfSignpostID::storeLoad), 40}, QStringLiteral("perf.unknown")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        for (uint16_t id : c.stack)
            f.sampler.pushMainInterval(id);
        f.beatAt(ms(1000), true);
        f.checkAt(ms(1500));
        f.beatAt(ms(1600), false);
        f.checkAt(ms(1650));
        const auto hangs = f.hangs->copy();
        ASSERT_EQ(hangs.size(), 1u);
        EXPECT_EQ(hangs[0].during, c.during);
        // Placed in wall time since launch: it began its length before it was reported.
        const double sinceLaunch = double(Perf::processStart().msecsTo(QDateTime::currentDateTimeUtc()));
        // The length of 600 ms comes from the fake clock but the position from the real one, so
        // start plus length should land on the moment of the reporting check. The 100 ms allow for
        // the time spent since then.
        EXPECT_NEAR(hangs[0].atUptimeMs + hangs[0].durationMs, sinceLaunch, 100.0);
    }
}

TEST(MainThreadWatchdog, WatcherLeavesItsLoopAtTheCheckAfterStop)
{
    PerfSampler sampler;
    std::atomic<int> pauses{0};
    std::shared_ptr<MainThreadWatchdog> watchdog;
    // The last argument runs once per round in place of a real pause, on the watcher thread. It
    // captures the pointer by reference because the watchdog does not exist yet when the lambda is
    // made. Stopping in the third pause must end the loop before a fourth; otherwise join would
    // not return.
    watchdog = std::make_shared<MainThreadWatchdog>([](const PerfHangSummary::Hang&) {}, sampler, &fakeNow, [&] {
        if (++pauses == 3)
            watchdog->stop();
    });
    std::thread watcher([&] { watchdog->watch(); });
    watcher.join();
    EXPECT_EQ(pauses.load(), 3);
}

namespace {

// A started watchdog on this process's event loop, with its own interval stack.
struct LiveWatchdog {
    PerfSampler sampler;
    std::shared_ptr<Hangs> hangs = std::make_shared<Hangs>();
    std::shared_ptr<MainThreadWatchdog> watchdog = std::make_shared<MainThreadWatchdog>(
        [h = hangs](const PerfHangSummary::Hang& hang) { h->add(hang); }, sampler);

    LiveWatchdog() { watchdog->start(); }
    ~LiveWatchdog() { watchdog->stop(); }

    // Runs a nested event loop for the given time, which is what lets the started watchdog see
    // beats on this thread.
    static void spin(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

void blockFor(int milliseconds)
{
    QThread::msleep(milliseconds);
}

} // namespace

TEST(MainThreadWatchdogLive, ABlockedSlotInsideAnIntervalIsOneHang)
{
    LiveWatchdog live;
    QTimer::singleShot(50, [&] {
        live.sampler.pushMainInterval(rawValue(PerfSignpostID::storeLoad));
        blockFor(400);
        live.sampler.popMainInterval(rawValue(PerfSignpostID::storeLoad));
    });
    // The block lasts from about 50 to 450 ms, which leaves some 350 ms of running loop for the
    // closing beat and the report.
    LiveWatchdog::spin(800);
    const auto hangs = live.hangs->copy();
    ASSERT_EQ(hangs.size(), 1u);
    EXPECT_EQ(hangs[0].during, QStringLiteral("store.load"));
    EXPECT_GE(hangs[0].durationMs, 250.0);
}

TEST(MainThreadWatchdogLive, ShortBlocksIdleAndManyShortEventsAreNoHang)
{
    {
        SCOPED_TRACE("a 200 ms block");
        LiveWatchdog live;
        QTimer::singleShot(50, [] { blockFor(200); });
        LiveWatchdog::spin(600);
        EXPECT_TRUE(live.hangs->copy().empty());
    }
    {
        SCOPED_TRACE("two seconds idle");
        LiveWatchdog live;
        LiveWatchdog::spin(2000);
        EXPECT_TRUE(live.hangs->copy().empty());
    }
    {
        SCOPED_TRACE("a second of 1 ms timers doing half a millisecond each");
        LiveWatchdog live;
        QTimer busy;
        busy.setTimerType(Qt::PreciseTimer);
        // The thread is busy about half the time, but each timeout is a fresh event with its own
        // beat, so no single beat grows old.
        QObject::connect(&busy, &QTimer::timeout, [] {
            QElapsedTimer t;
            t.start();
            while (t.nsecsElapsed() < 500'000) {
            }
        });
        busy.start(1);
        LiveWatchdog::spin(1000);
        busy.stop();
        EXPECT_TRUE(live.hangs->copy().empty());
    }
}
