/*
 * Checks when the launch cover starts to fade and when it reports its end, using a timer source
 * that moves only when the test advances it. CoverRun ties the two together: it counts
 * milliseconds alongside the clock and notes that count when the cover's signals fire. Readiness
 * may be set before or after appear(), but a dismissal is planned only once the cover has
 * appeared. The last test leaves time aside and looks at the caption text.
 */
#include "panes/launch/RoutineLaunchOverlayModel.h"
#include "terminal/session/ManualTimerSource.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// The cover on a hand-driven clock, stepped 1 ms at a time, noting when the fade starts and
// when the end is reported.
struct CoverRun {
    qv::test::ManualTimerSource clock;
    // Held by pointer so a case can destroy the cover in mid-run while the clock goes on. It comes
    // after clock because it is built on it and has to be destroyed first.
    std::unique_ptr<RoutineLaunchOverlayModel> cover = std::make_unique<RoutineLaunchOverlayModel>(clock);
    // -1 means the event never happened; now is in milliseconds.
    int leavingAt = -1, finishedAt = -1, finishedCount = 0, now = 0;

    CoverRun()
    {
        // Keeps the first report only, while finishedAt below keeps the latest and finishedCount
        // shows any repeat.
        QObject::connect(cover.get(), &RoutineLaunchOverlayModel::leavingChanged, [this] {
            if (leavingAt < 0)
                leavingAt = now;
        });
        QObject::connect(cover.get(), &RoutineLaunchOverlayModel::coverFinished, [this] {
            ++finishedCount;
            finishedAt = now;
        });
    }
    // Runs what is due now (a wait of no delay runs on the next turn), then steps on.
    void runUntil(int ms)
    {
        clock.advance(0ms);
        while (now < ms) {
            // Counted before the clock moves, so a wait due at 150 ms is noted as 150 and not 149.
            ++now;
            clock.advance(1ms);
        }
    }
};

} // namespace

TEST(RoutineLaunchOverlay, DismissalFollowsReadinessOnASteadyClock)
{
    const struct {
        const char* name;
        bool readyAtStart;
        int readyAt;    // -1: never
        int unreadyAt;  // -1: never
        int removedAt;  // -1: stays
        // The fade takes 200 ms, so 150 leads to 350 and 400 to 600. Ready at 50 still waits for
        // 150, ready at 300 is past that and fades at once, and without readiness the fade starts
        // at 400.
        int leavingAt, finishedAt, finishedCount;
    } cases[] = {
        {"ready from the start", true, -1, -1, -1, 150, 350, 1},
        {"never ready", false, -1, -1, -1, 400, 600, 1},
        {"ready at 0.3 s fades at once", false, 300, -1, -1, 300, 500, 1},
        {"ready at 0.05 s fades at 0.15 s", false, 50, -1, -1, 150, 350, 1},
        {"a change during the fade does nothing", false, 450, 500, -1, 400, 600, 1},
        {"ready then not ready again", false, 50, 100, -1, 400, 600, 1},
        {"removed during the fade", false, -1, -1, 500, 400, -1, 0},
        {"removed before the fade", true, -1, -1, 100, -1, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoverRun run;
        run.cover->setSurfaceReady(c.readyAtStart);
        run.cover->appear();
        // Steps run in this order, so a row's times have to rise from readyAt to removedAt; now
        // never goes back.
        for (int step : {c.readyAt, c.unreadyAt, c.removedAt, 1000}) {
            if (step < 0)
                continue;
            run.runUntil(step);
            if (step == c.readyAt)
                run.cover->setSurfaceReady(true);
            else if (step == c.unreadyAt)
                run.cover->setSurfaceReady(false);
            else if (step == c.removedAt)
                run.cover.reset();
            // Later steps would use the destroyed cover. The clock still runs to 1000 below, which
            // shows that no wait fires after its removal.
            if (!run.cover)
                break;
        }
        run.runUntil(1000);
        EXPECT_EQ(run.leavingAt, c.leavingAt);
        EXPECT_EQ(run.finishedAt, c.finishedAt);
        EXPECT_EQ(run.finishedCount, c.finishedCount);
        EXPECT_EQ(run.clock.pending(), 0) << "nothing left waiting";
    }
}

TEST(RoutineLaunchOverlay, CancelledPlanNeverFadesAndReplanningKeepsOneWait)
{
    CoverRun run;
    run.cover->appear();
    run.cover->setSurfaceReady(true);
    run.cover->setSurfaceReady(false);
    // Two changes of readiness plan anew twice, yet one wait is left: a new plan replaces the old
    // one.
    EXPECT_EQ(run.clock.pending(), 1);
    run.cover->cancelDismissal();
    run.runUntil(1000);
    EXPECT_EQ(run.leavingAt, -1);
    EXPECT_EQ(run.finishedCount, 0);

    // Without an appearance there is nothing to plan from.
    CoverRun unshown;
    unshown.cover->setSurfaceReady(true);
    unshown.cover->scheduleDismissal();
    EXPECT_EQ(unshown.clock.pending(), 0);
}

TEST(RoutineLaunchOverlay, CaptionIsUpperCased)
{
    qv::test::ManualTimerSource clock;
    RoutineLaunchOverlayModel cover(clock);
    EXPECT_EQ(cover.captionText(), QString::fromLatin1(SplashCaption::kClaimLine).toUpper());
    cover.setStatusCaption(QStringLiteral("Signing you back in"));
    EXPECT_EQ(cover.captionText(), QStringLiteral("SIGNING YOU BACK IN"));
    cover.setClaimCaption();
    EXPECT_TRUE(cover.caption().isClaim());
}
