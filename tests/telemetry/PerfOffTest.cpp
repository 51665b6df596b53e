// With telemetry off nothing is created, counted, recorded or written.
#include "TelemetryTestSupport.h"

#include "support/StderrCapture.h"
#include "support/TestEnvironment.h"
#include "telemetry/Perf.h"
#include "telemetry/PerfSampler.h"
#include "telemetry/PerfSink.h"
#include "telemetry/PerfStats.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qv;

TEST(PerfOff, EveryOperationIsInert)
{
    // All checks below rest on level 0, so the test stops here if the process was started with
    // telemetry on.
    ASSERT_EQ(Perf::level(), 0);
    const QString folder = qv::test::sandboxRoot() + QStringLiteral("/perf-off");
    // Names a folder that does not exist yet, so any write shows up as the folder appearing. It
    // has to be set before bootstrap, which could otherwise settle on another place.
    qputenv("QVONE_PERF_DIR", folder.toUtf8());
    Perf::bootstrap();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(qv::test::sandboxRoot() + QStringLiteral("/data/QuorvantelOne/perf")));
    EXPECT_FALSE(Perf::launchToken());
    EXPECT_FALSE(PerfSink::shared().path());

    // An inert token still carries its signpost and attributes, but has no start time and no entry
    // on the main-thread stack.
    const PerfToken token = Perf::begin(PerfSignpostID::storeSave, {{QStringLiteral("file"), "x.json"}});
    EXPECT_TRUE(token.isInert());
    EXPECT_EQ(token.startedAt, 0u);
    EXPECT_FALSE(token.pushedOnMain);
    EXPECT_EQ(token.signpost.id, PerfSignpostID::storeSave);
    EXPECT_EQ(token.attrs, (PerfAttrs{{QStringLiteral("file"), "x.json"}}));
    EXPECT_TRUE(PerfSampler::shared().mainIntervals().empty());
    Perf::end(token);
    Perf::event(PerfSignpostID::appHang, 300.0);
    Perf::count(PerfCounter::ptyBytes, 10);
    EXPECT_TRUE(PerfStats::shared().summaries().empty());
    EXPECT_EQ(PerfCounters::shared().total(PerfCounter::ptyBytes), 0);

    // A sink of its own opens nothing and counts nothing.
    PerfSink sink;
    sink.open();
    for (int i = 0; i < 600; ++i)
        sink.enqueue(PerfSink::Kind::event, 0, std::nullopt, {});
    sink.close();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Rows offered to a sink that never opened are not losses, so the drop counter must stay at
    // zero along with the event counter.
    EXPECT_EQ(PerfCounters::shared().total(PerfCounter::sinkEvents), 0);
    EXPECT_EQ(PerfCounters::shared().total(PerfCounter::sinkDropped), 0);

    EXPECT_FALSE(PerfSink::writeSnapshot());
    EXPECT_FALSE(QFileInfo::exists(folder));

    // The launch marks leave no mark, row or line on standard error.
    {
        // The capture surrounds only the three marks, so output from elsewhere in the test cannot
        // make the check fail.
        qv::test::StderrCapture capture(qv::test::sandboxRoot() + QStringLiteral("/off-stderr.txt"));
        Perf::markFirstFrame();
        Perf::markInteractive();
        Perf::markTerminate();
        EXPECT_TRUE(capture.finish().isEmpty());
    }
    EXPECT_TRUE(Perf::marks().isEmpty());
    // The marks must not have started the sampler either; its running flag is read through the
    // callback.
    EXPECT_FALSE(PerfSampler::shared().withLifecycle([](PerfSampler::Lifecycle& l) { return l.running; }));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(PerfOff, LoggersStillLog)
{
    // Every area logs through these loggers whether telemetry is on or not.
    ASSERT_EQ(Perf::level(), 0);
    // Captures one category only. The pty warning below must stay out of it, which shows that each
    // of the two areas logs under its own name.
    qv::test::LogCapture log("ai.quorvantel.one.store");
    qCWarning(Perf::logger(PerfCategory::store), "workspaces.json: save failed — %s", "disk full");
    qCWarning(Perf::logger(PerfCategory::pty), "not this one");
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("workspaces.json: save failed — disk full")});
}
