// How long closing every pane takes with 32 real terminal panes and a full pool of
// prewarmed shells, half of them ignoring SIGTERM with a job that ignores SIGHUP too:
// the main thread's time inside closeAll, and the wall time until the last process group of
// those panes is gone. Measured for the quit (one shared grace, then SIGKILL) and for the
// window going away (each group on its own grace, escalated by timers after the return).
//
//   bench_close_all [panes] [rounds]

#include "base/ProcessTable.h"
#include "panes/store/TerminalFleet.h"
#include "terminal/ProcessGroupEscalations.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

namespace {

struct Round {
    double mainThreadMs = 0;
    double goneMs = 0;
};

Round measure(int panes, bool quit)
{
    qv::test::TerminalFleet fleet;
    if (!fleet.open(panes)) {
        std::fprintf(stderr, "the fleet did not start\n");
        std::exit(2);
    }
    const std::vector<pid_t> sessions = fleet.sessions();
    QElapsedTimer clock;
    clock.start();
    fleet.store->closeAll(quit);
    Round round;
    round.mainThreadMs = clock.nsecsElapsed() / 1e6;
    qv::test::waitFor([&] { return qv::ProcessTable::sessionsWithLiveMembers(sessions).empty(); }, 10000);
    round.goneMs = clock.nsecsElapsed() / 1e6;
    // Nothing of this round is left for the next one.
    qv::test::waitFor([] { return qv::ProcessGroupEscalations::shared().pendingCount() == 0; }, 5000);
    return round;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int panes = argc > 1 ? std::atoi(argv[1]) : 32;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    for (const bool quit : {true, false}) {
        std::vector<double> main, gone;
        for (int i = 0; i < rounds; ++i) {
            const Round round = measure(panes, quit);
            main.push_back(round.mainThreadMs);
            gone.push_back(round.goneMs);
        }
        std::printf("closeAll(%s) %d panes + 2 pooled: main thread %.1f ms, last group gone after %.1f ms (median of %d)\n",
                    quit ? "immediate: quit" : "graceful: window gone", panes, median(main), median(gone), rounds);
    }
    return 0;
}
