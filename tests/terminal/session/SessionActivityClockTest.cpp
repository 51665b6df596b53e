/*
 * Checks the texts shown for a session's activity and the clock that decides whether a session has
 * gone quiet. The clock runs on hand-moved time, so a test can stop just before a threshold and
 * then step exactly onto it. The tests compare the number of pending checks, the count of change
 * callbacks and the clock's own answers.
 */
#include "terminal/session/ManualTimerSource.h"
#include "terminal/session/SessionActivity.h"
#include "terminal/session/SessionActivityClock.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;

TEST(SessionActivity, Labels)
{
    struct Case {
        SessionActivity activity;
        const char* agentPane;
        const char* shellPane;
    };
    // The two panes' labels differ for working and idle; an exit reads the same in both.
    const Case cases[] = {
        {SessionActivity::makeExited(0), "Done", "Done"},
        {SessionActivity::makeExited(2), "Exited 2", "Exited 2"},
        {SessionActivity::makeExited(-1), "Exited -1", "Exited -1"},
        {SessionActivity::of(SessionActivity::working), "Working", "Running"},
        {SessionActivity::of(SessionActivity::needsInput), "Needs you", "Needs you"},
        {SessionActivity::of(SessionActivity::idle), "Idle", "Ready"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.activity.label(true), QString::fromUtf8(c.agentPane));
        EXPECT_EQ(c.activity.label(false), QString::fromUtf8(c.shellPane));
    }
    EXPECT_NE(SessionActivity::makeExited(0), SessionActivity::makeExited(1));
}

namespace {

struct ClockFixture {
    test::ManualTimerSource timers;
    bool tracked = true;
    int changes = 0;
    // Declared last, so the timers, flag and counter exist before the clock is built and outlive
    // it. The lambdas capture this, so the fixture must stay where it was built.
    SessionActivityClock clock{timers, [this] { return tracked; }, [this] { ++changes; }};
};

} // namespace

TEST(SessionActivityClock, OneCheckFollowsAStreamOfOutputAndFiresAtTheThresholdAfterTheLast)
{
    ClockFixture f;
    EXPECT_FALSE(f.clock.isRecentlyActive()); // no output yet: long quiet
    f.clock.noteOutput(false);
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.timers.pending(), 1);
    // Thirty steps of 100 ms put the last output at 3 s, so with a 4 s threshold quiet begins at 7
    // s. The 3999 ms step below stops at 6.999 s, and the final 1 ms reaches it.
    for (int i = 0; i < 30; ++i) {
        f.timers.advance(100ms);
        f.clock.noteOutput(true); // working: only the time is stored
    }
    EXPECT_EQ(f.timers.pending(), 1);
    EXPECT_EQ(f.changes, 1);
    // The check due at 4 s finds output 1 s old and waits out the remaining 3 s.
    f.timers.advance(3999ms);
    EXPECT_EQ(f.changes, 1);
    EXPECT_TRUE(f.clock.isRecentlyActive());
    f.timers.advance(1ms);
    EXPECT_EQ(f.changes, 2);
    EXPECT_FALSE(f.clock.isRecentlyActive());
    EXPECT_EQ(f.timers.pending(), 0);
}

TEST(SessionActivityClock, UntrackedOutputOnlyStoresTheTime)
{
    ClockFixture f;
    f.tracked = false;
    f.clock.noteOutput(false);
    EXPECT_TRUE(f.clock.lastOutputAt().has_value());
    EXPECT_EQ(f.timers.pending(), 0);
    f.clock.rearm(true);
    EXPECT_EQ(f.timers.pending(), 0);
}

TEST(SessionActivityClock, ResetClearsTheWaitForTheUserAndCancelsTheCheck)
{
    ClockFixture f;
    f.clock.setBlockedOnBuilder(true);
    f.clock.reset(); // nothing pending: only the flag
    EXPECT_FALSE(f.clock.isBlockedOnBuilder());
    EXPECT_EQ(f.changes, 0);

    f.clock.noteOutput(false);
    ASSERT_TRUE(f.clock.hasIdleCheck());
    f.clock.reset();
    EXPECT_FALSE(f.clock.hasIdleCheck());
    // Goes well past the 4 s at which the cancelled check was due, so a surviving one would have
    // had its chance to run.
    f.timers.advance(10s);
    EXPECT_EQ(f.changes, 1); // only the output's
}

TEST(SessionActivityClock, ASettledTurnShortensTheThresholdUntilOutputComesWhileIdle)
{
    ClockFixture f;
    f.clock.noteOutput(false);
    f.clock.setThreshold(SessionActivityClock::kSettledThreshold);
    f.clock.rearm(true);
    // One second is short of the 4 s working threshold, so the quiet answer comes from the settled
    // one.
    f.timers.advance(1s);
    EXPECT_FALSE(f.clock.isRecentlyActive());
    f.clock.noteOutput(false);
    EXPECT_EQ(f.clock.threshold(), SessionActivityClock::kWorkingThreshold);
    f.clock.beginTurn();
    // The output already scheduled a check; beginning a turn must not leave a second one beside
    // it.
    EXPECT_EQ(f.timers.pending(), 1);
}

TEST(SessionActivityClock, AGoneClockCancelsItsCheck)
{
    test::ManualTimerSource timers;
    int changes = 0;
    {
        SessionActivityClock clock(timers, [] { return true; }, [&] { ++changes; });
        clock.noteOutput(false);
    }
    timers.advance(10s);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(timers.pending(), 0);
}
