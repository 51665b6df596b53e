// Runs one mode-switch scenario on a real event loop and exits once every trace has
// reported; the test reads the report lines from this process's standard error. The
// telemetry level comes from "QVONE_PERF" as in the application. Standard output gets a
// few facts the lines cannot show ("body=1", "active=0", "bodyEvals=2").

#include "telemetry/ModeSwitchTrace.h"
#include "telemetry/Perf.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <thread>

using namespace qv;

namespace {

// Everything before app.exec runs in one go on the main thread, ahead of the first turn of the
// event loop; work that must come later is posted through this function. It uses qApp as the
// timer's context, so the application object has to exist first. Each known scenario also
// schedules its own quit, without which exec would not return. The counts are printed after the
// loop ends, when the traces have closed.
void after(int ms, std::function<void()> work)
{
    QTimer::singleShot(ms, Qt::PreciseTimer, qApp, std::move(work));
}

// Leaves 150 ms beyond the settle delay, so a trace begun just before this call can settle and
// write its report before the process ends.
void quitAfterSettle(int fromNowMs = 0)
{
    after(fromNowMs + ModeSwitchTrace::kSettleDelayMs + 150, [] { qApp->quit(); });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString scenario = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    int bodyRuns = 0;

    if (scenario == QLatin1String("settled")) {
        ModeSwitchTrace::begin(u"code", u"agent", u"tap");
        ModeSwitchTrace::apply(u"agent", [&] {
            ++bodyRuns;
            ModeSwitchTrace::markPhase(u"snapRoute");
        });
        Perf::bodyEval("ContentView");
        Perf::bodyEval("ContentView");
        Perf::bodyEval("SidebarView");
        ModeSwitchTrace::addTiming(u"ContentView", 1.25);
        // Timings under one name add up, here to 3.5, whereas the second note under one key below
        // replaces the first.
        ModeSwitchTrace::addTiming(u"terminal.arm", 1.5);
        ModeSwitchTrace::addTiming(u"terminal.arm", 2.0);
        ModeSwitchTrace::note(u"chatDraft", u"onAppear-created");
        ModeSwitchTrace::note(u"chatDraft", u"new-selection");
        quitAfterSettle();
    } else if (scenario == QLatin1String("slow")) {
        ModeSwitchTrace::begin(u"agent", u"chat", u"tap");
        // The main thread is busy before the window answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(130));
        ModeSwitchTrace::markPhase(u"ChatModePane.appear");
        quitAfterSettle();
    } else if (scenario == QLatin1String("superseded")) {
        ModeSwitchTrace::begin(u"code", u"chat", u"tap");
        after(50, [] {
            // Comes 50 ms after the first begin, while that trace is still waiting to settle. The
            // quit is counted from here so that the second trace can finish too.
            ModeSwitchTrace::begin(u"chat", u"agent", u"defaults");
            quitAfterSettle();
        });
    } else if (scenario == QLatin1String("apply")) {
        ModeSwitchTrace::apply(u"chat", [&] { ++bodyRuns; });
        quitAfterSettle();
    } else if (scenario == QLatin1String("escapes")) {
        ModeSwitchTrace::begin(u"code", u"chat", u"tap");
        // The space after \x01 matters: a hex escape takes in as many hex digits as follow, and
        // the d of "done" is one.
        ModeSwitchTrace::markPhase(u"say \"hi\"\\\n\t\x01 done");
        ModeSwitchTrace::note(u"line\nbreak", u"quote \" back \\ bell \x07 end");
        ModeSwitchTrace::addTiming(u"tab\there", 3.0);
        quitAfterSettle();
    } else if (scenario == QLatin1String("after-close")) {
        ModeSwitchTrace::begin(u"agent", u"code", u"tap");
        // Fires 100 ms after the settle delay, when the trace has closed and these calls should
        // find nothing to add to.
        after(ModeSwitchTrace::kSettleDelayMs + 100, [] {
            ModeSwitchTrace::markPhase(u"late");
            ModeSwitchTrace::note(u"late", u"yes");
            qApp->quit();
        });
    } else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    // Read before the loop starts, so it shows whether the calls above opened a trace at all.
    std::printf("activeAtStart=%d\n", int(ModeSwitchTrace::isActive()));
    const int rc = app.exec();
    std::printf("body=%d\n", bodyRuns);
    std::printf("active=%d\n", int(ModeSwitchTrace::isActive()));
    std::printf("bodyEvals=%lld\n", qlonglong(PerfCounters::shared().total(PerfCounter::renderBodyEvals)));
    return rc;
}
