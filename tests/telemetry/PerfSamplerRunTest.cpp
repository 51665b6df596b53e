// The process sampler at level 1: its tick on fake counters, the request file, SIGUSR1,
// hangs through the real watchdog, and the launch marks.
#include "TelemetryTestSupport.h"

#include "app/Unprivileged.h"
#include "support/EventLoopWait.h"
#include "support/PerfSinkRows.h"
#include "support/StderrCapture.h"
#include "support/TestEnvironment.h"
#include "telemetry/Perf.h"
#include "telemetry/PerfClock.h"
#include "telemetry/PerfCounters.h"
#include "telemetry/PerfLifecycle.h"
#include "telemetry/PerfSampler.h"
#include "telemetry/PerfSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <utime.h>

using namespace qv;

namespace {

// Time in nanoseconds as fakeNow reports it. The test sets it before a tick and adds to it between
// ticks, so the elapsed time is exact and does not depend on how fast the test runs.
std::atomic<uint64_t> g_now{0};
uint64_t fakeNow() { return g_now.load(); }

// The telemetry folder of this binary: the sink's file and every snapshot go there.
const QString& folder()
{
    // The lambda runs on the first call only, which makes the folder and sets QVONE_PERF_DIR.
    // Later calls just return the path, so a test that points the variable elsewhere has to put it
    // back itself.
    static const QString path = [] {
        const QString f = qv::test::sandboxRoot() + QStringLiteral("/sampler");
        QDir().mkpath(f);
        qputenv("QVONE_PERF_DIR", f.toUtf8());
        return f;
    }();
    return path;
}

QString snapshotPath() { return folder() + QStringLiteral("/snapshot.json"); }
QString requestPath() { return folder() + QStringLiteral("/snapshot.request"); }

// Append mode creates a missing file and leaves an existing one whole. The time is set after the
// close, in whole seconds, so that no later write moves it. A failed assertion leaves only this
// helper; the calling test runs on.
void touch(const QString& path, qint64 secondsSinceEpoch)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.close();
    struct utimbuf times {time_t(secondsSinceEpoch), time_t(secondsSinceEpoch)};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// A reader of counters that the test sets for each tick; none means a failed read.
struct FakeCounters {
    // The reader captures this object rather than a copy of the value, so a change here is seen by
    // the next tick. The object must stay in place for as long as the sampler ticks with it.
    std::optional<ProcessCounters> next;
    PerfSampler::CounterReader reader()
    {
        return [this] { return next; };
    }
};

// Rows are queued before they are written, so the flush is asked for and waited out before the
// file is read. Without an open sink the path is empty.
QList<QJsonObject> sinkRows(const char* name)
{
    PerfSink::shared().requestFlush();
    PerfSink::shared().waitUntilIdle();
    return qv::test::perfSinkRows(PerfSink::shared().path().value_or(QString()), name);
}

class PerfSamplerRun : public ::testing::Test {
protected:
    // Runs once for the whole suite: the tests share one bootstrapped sampler, sink and launch,
    // and their order matters. The folder comes before the bootstrap so that the sink opens its
    // file there.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(Perf::level(), 1);
        folder();
        Perf::bootstrap();
        ASSERT_TRUE(PerfSink::shared().path());
    }
};

} // namespace

TEST_F(PerfSamplerRun, TicksTurnCounterGrowthIntoRates)
{
    PerfSampler sampler;
    FakeCounters fake;
    sampler.setTickSources(fake.reader(), &fakeNow);
    ProcessCounters c;
    c.footprint = 64 << 20;
    c.resident = 80 << 20;
    c.threads = 12;
    // Unsigned subtraction gives the right growth over the wrap: five steps lead from here to zero
    // and five more to the 5 set below, so the next tick must see 10 faults.
    c.faults = UINT64_MAX - 4; // about to wrap
    c.userNs = 1'000'000'000;
    fake.next = c;
    g_now = 5'000'000'000;
    sampler.tick();
    PerfSample first = *sampler.latestSample();
    // Rates need an earlier reading to compare with, so the first tick reports zero for them,
    // while footprint and thread count are already the values read.
    EXPECT_EQ(first.cpuPercent, 0);
    EXPECT_EQ(first.pageFaultsPerSecond, 0);
    EXPECT_EQ(first.footprintBytes, uint64_t(64 << 20));
    EXPECT_EQ(first.threads, 12);
    EXPECT_EQ(first.samplerWakeupsPerSecond, 20.0);

    // 0.2 ms later: divided by the 1 ms floor. The fault counter wrapped past zero.
    c.faults = 5;
    // 0.4 ms of processor time over the 1 ms floor is 40 percent; over the real 0.2 ms it would be
    // 200.
    c.userNs += 400'000;
    c.contextSwitches = 3;
    fake.next = c;
    g_now += 200'000;
    sampler.tick();
    PerfSample second = *sampler.latestSample();
    EXPECT_DOUBLE_EQ(second.pageFaultsPerSecond, 10 / 0.001);
    EXPECT_DOUBLE_EQ(second.contextSwitchesPerSecond, 3 / 0.001);
    EXPECT_DOUBLE_EQ(second.cpuPercent, 40.0);

    // A failed read changes nothing; the next good tick spans both seconds.
    fake.next.reset();
    // The clock moves on although the read fails, so a sampler that took this tick as its new
    // starting point would show up in the rates below.
    g_now += 1'000'000'000;
    sampler.tick();
    EXPECT_EQ(*sampler.latestSample(), second);
    c.faults += 100;
    c.userNs += 1'000'000'000;
    fake.next = c;
    g_now += 1'000'000'000;
    sampler.tick();
    // 100 faults and one second of processor time over the two seconds since the last good tick
    // give 50 per second and 50 percent. Measured from the failed tick, both would be 100.
    EXPECT_DOUBLE_EQ(sampler.latestSample()->pageFaultsPerSecond, 50.0);
    EXPECT_DOUBLE_EQ(sampler.latestSample()->cpuPercent, 50.0);
}

TEST_F(PerfSamplerRun, ATickOnTheRealProcessWritesASampleRow)
{
    PerfSampler sampler;
    sampler.tick();
    const auto sample = sampler.latestSample();
    ASSERT_TRUE(sample);
    EXPECT_GT(sample->residentBytes, 0u);
    EXPECT_GT(sample->threads, 0);
    // This sampler is new and has no earlier reading, so the processor share is zero even for the
    // real process.
    EXPECT_EQ(sample->cpuPercent, 0);
    // The sample line has no "n"; count its "k" instead.
    int rows = 0;
    QFile f(*PerfSink::shared().path());
    // Called for its flush and wait, the result is not used: the rows have to be in the file
    // before it is read below.
    sinkRows("sampler.tick");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray& line : f.readAll().split('\n'))
        rows += qv::test::jsonObject(line).value(QStringLiteral("k")).toString() == QLatin1String("s");
    // At least one rather than exactly one, since the shared sampler that the bootstrap started
    // may write rows to the same file.
    EXPECT_GE(rows, 1);
    EXPECT_GE(sinkRows("sampler.tick").size(), 1);
}

TEST_F(PerfSamplerRun, ARequestFileGivesOneSnapshotPerDate)
{
    PerfSampler sampler;
    // A snapshot left by another test would satisfy the check below, so it goes first.
    QFile::remove(snapshotPath());
    touch(requestPath(), 1'700'000'000);
    sampler.checkSnapshotRequest();
    EXPECT_TRUE(QFileInfo::exists(snapshotPath()));
    EXPECT_FALSE(QFileInfo::exists(requestPath()));

    QFile::remove(snapshotPath());
    sampler.checkSnapshotRequest();
    EXPECT_FALSE(QFileInfo::exists(snapshotPath())) << "no request, no snapshot";
    // A later date makes this a new request to the same sampler, which remembers the date it last
    // acted on.
    touch(requestPath(), 1'700'000'100);
    sampler.checkSnapshotRequest();
    EXPECT_TRUE(QFileInfo::exists(snapshotPath()));
}

TEST_F(PerfSamplerRun, ARequestThatCannotBeRemovedIsActedOnOncePerDate)
{
    PerfSampler sampler;
    // Outside the sandbox, whose folders the unprivileged user may not enter.
    QTemporaryDir outside(QDir::tempPath() + QStringLiteral("/qv-sampler-XXXXXX"));
    ASSERT_TRUE(outside.isValid());
    const QString locked = outside.path() + QStringLiteral("/perf");
    QDir().mkpath(locked);
    ::chmod(QFile::encodeName(outside.path()).constData(), 0755);
    ::chmod(QFile::encodeName(locked).constData(), 0777);
    // The sampler already exists at this point, so the test relies on the folder being looked up
    // again at each check.
    qputenv("QVONE_PERF_DIR", locked.toUtf8());
    // Runs on every way out, the skip and failed assertions included. It is declared after the
    // temporary folder and so runs before that is removed, which needs the write permission back;
    // later tests need the shared folder again.
    const auto restore = qScopeGuard([&] {
        ::chmod(QFile::encodeName(locked).constData(), 0777);
        qputenv("QVONE_PERF_DIR", folder().toUtf8());
    });
    {
        // Root may write to a folder whatever its mode, so the locked folder only has an effect
        // while acting as another user. The block ends that role again before the mode is changed.
        qv::test::Unprivileged nobody;
        if (!nobody.ok())
            GTEST_SKIP() << "cannot act as an unprivileged user";
        touch(locked + QStringLiteral("/snapshot.request"), 1'700'000'000);
        sampler.checkSnapshotRequest(); // the first snapshot, while the folder is writable
        ASSERT_TRUE(QFileInfo::exists(locked + QStringLiteral("/snapshot.json")));
        // A second request, 200 seconds later than the first and not yet checked when the folder
        // is locked.
        touch(locked + QStringLiteral("/snapshot.request"), 1'700'000'200);
    }
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    {
        qv::test::Unprivileged nobody;
        const auto firstWritten = QFileInfo(locked + QStringLiteral("/snapshot.json")).lastModified();
        // The folder is read-only now: no snapshot can be written and the request stays.
        for (int i = 0; i < 3; ++i)
            sampler.checkSnapshotRequest();
        EXPECT_TRUE(QFileInfo::exists(locked + QStringLiteral("/snapshot.request")));
        EXPECT_EQ(QFileInfo(locked + QStringLiteral("/snapshot.json")).lastModified(), firstWritten);
    }
    // Writable again but the date unchanged: already acted on, nothing happens.
    ::chmod(QFile::encodeName(locked).constData(), 0777);
    // With the old snapshot gone, a second action on the same date would show as a new file. The
    // request still carries the date that the three checks above have seen.
    QFile::remove(locked + QStringLiteral("/snapshot.json"));
    sampler.checkSnapshotRequest();
    EXPECT_FALSE(QFileInfo::exists(locked + QStringLiteral("/snapshot.json")));
    touch(locked + QStringLiteral("/snapshot.request"), 1'700'000'300);
    sampler.checkSnapshotRequest();
    EXPECT_TRUE(QFileInfo::exists(locked + QStringLiteral("/snapshot.json")));
}

TEST_F(PerfSamplerRun, LaunchMarksAreTakenOnceAndSummariseTheLaunch)
{
    ASSERT_TRUE(Perf::launchToken()) << "bootstrap opens app.launch";
    const QString errPath = qv::test::sandboxRoot() + QStringLiteral("/marks-stderr.txt");
    QByteArray err;
    {
        qv::test::StderrCapture capture(errPath);
        // Interactive before the first frame.
        Perf::markInteractive();
        // The repeated call must print nothing, which the line count below proves.
        Perf::markInteractive();
        err = capture.finish();
    }
    const QList<QByteArray> lines = err.split('\n');
    // Two lines that each end in a newline split into three pieces, the last one empty.
    ASSERT_EQ(lines.size(), 3) << err.constData();
    EXPECT_TRUE(lines[2].isEmpty());
    const QString text = QString::fromUtf8(lines[0]);
    EXPECT_TRUE(text.startsWith(QStringLiteral("perf · launch "))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral(" · ready ")));
    EXPECT_FALSE(text.contains(QStringLiteral("firstFrame")));
    EXPECT_TRUE(text.contains(QStringLiteral(" · → ") + QFileInfo(*PerfSink::shared().path()).fileName()));
    ASSERT_TRUE(lines[1].startsWith("QVONE_PERF {"));
    // Skips the 11 characters of "QVONE_PERF " so that the rest starts at the brace.
    const QByteArray json = lines[1].mid(11);
    EXPECT_TRUE(qv::test::isJsonObjectLine(json));
    const QJsonObject o = qv::test::jsonObject(json);
    EXPECT_TRUE(o.contains("readyMs"));
    EXPECT_FALSE(o.contains("firstFrameMs"));
    EXPECT_EQ(o.value("build").toString(), QStringLiteral("release"));

    Perf::markFirstFrame();
    // The default of -1 tells a missing mark from one taken at 0 ms.
    const double firstFrame = Perf::marks().value(QStringLiteral("app.firstFrame"), -1);
    EXPECT_GE(firstFrame, 0);
    {
        qv::test::StderrCapture capture(errPath);
        Perf::markFirstFrame();
        Perf::markInteractive();
        EXPECT_TRUE(capture.finish().isEmpty());
    }
    // The second call neither printed anything nor moved the time first taken.
    EXPECT_EQ(Perf::marks().value(QStringLiteral("app.firstFrame")), firstFrame);
    EXPECT_FALSE(Perf::launchToken());

    // The launch interval ends at the first frame with the attributes it began with.
    const QList<QJsonObject> launch = sinkRows("app.launch");
    ASSERT_EQ(launch.size(), 1);
    EXPECT_EQ(launch[0].value("k").toString(), QStringLiteral("i"));
    EXPECT_EQ(launch[0].value("a").toObject().value("build").toString(), QStringLiteral("release"));
    EXPECT_TRUE(launch[0].value("a").toObject().contains("flavor"));
    EXPECT_EQ(sinkRows("app.firstFrame").size(), 1);
    EXPECT_EQ(sinkRows("app.interactive").size(), 1);
    // The row holds whole milliseconds, cut off rather than rounded: a mark at 812.7 is written as
    // 812.
    EXPECT_EQ(sinkRows("app.firstFrame")[0].value("a").toObject().value("ms").toInteger(), qint64(firstFrame));
}

// After the marks: the first frame has closed "app.launch", so no interval is open here.
TEST_F(PerfSamplerRun, HangsAreCountedSummarisedWrittenAndLogged)
{
    ASSERT_TRUE(PerfSampler::shared().mainIntervals().empty());
    // The tests before ran on the main thread without turning its loop, which the watchdog
    // saw as stalls of their own: let those be reported first.
    qv::test::waitFor([] { return false; }, 400);
    // Both totals belong to the process and may already hold the stalls of earlier tests, so the
    // checks below compare with these values.
    const int64_t counted = PerfCounters::shared().total(PerfCounter::appHangs);
    const int64_t summarised = PerfSampler::shared().hangSummary().count;
    qv::test::LogCapture log("ai.quorvantel.one.app");
    // The stall has to happen inside an event of the loop that waitFor turns. It sleeps 400 ms,
    // well over the 250 that the checks ask for, with an interval open all the while.
    QTimer::singleShot(20, [] {
        const PerfToken token = Perf::begin(PerfSignpostID::storeLoad);
        QThread::msleep(400);
        Perf::end(token);
    });
    ASSERT_TRUE(qv::test::waitFor([&] { return PerfCounters::shared().total(PerfCounter::appHangs) == counted + 1; }, 5000));
    // Started only once the first hang is counted, so that the two stay separate. No interval is
    // open this time.
    QTimer::singleShot(20, [] { QThread::msleep(400); });
    ASSERT_TRUE(qv::test::waitFor([&] { return PerfCounters::shared().total(PerfCounter::appHangs) == counted + 2; }, 5000));

    const PerfHangSummary summary = PerfSampler::shared().hangSummary();
    ASSERT_EQ(summary.count, summarised + 2);
    const auto& recent = summary.recent;
    // The newest hang is last, so the one inside the interval is second from the end.
    EXPECT_EQ(recent[recent.size() - 2].during, QStringLiteral("store.load"));
    EXPECT_EQ(recent.last().during, std::nullopt);
    EXPECT_GE(recent.last().durationMs, 250.0);

    const QList<QJsonObject> rows = sinkRows("app.hang");
    ASSERT_GE(rows.size(), 2);
    const QJsonObject inside = rows[rows.size() - 2];
    EXPECT_EQ(inside.value("a").toObject().value("during").toString(), QStringLiteral("store.load"));
    EXPECT_GE(inside.value("d").toDouble(), 250.0);
    // A hang outside any interval has no value in the summary, but the row and the log line say
    // "unknown".
    EXPECT_EQ(rows.last().value("a").toObject().value("during").toString(), QStringLiteral("unknown"));

    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2) << qPrintable(lines.join(QLatin1Char('\n')));
    static const QRegularExpression form(QStringLiteral("^main thread stalled (\\d+)ms during (store\\.load|unknown)$"));
    const auto first = form.match(lines[0]);
    ASSERT_TRUE(first.hasMatch()) << qPrintable(lines[0]);
    EXPECT_EQ(first.captured(2), QStringLiteral("store.load"));
    EXPECT_GE(first.captured(1).toInt(), 250);
    // The log line cuts the duration to whole milliseconds: 412.8 appears as 412.
    EXPECT_EQ(first.captured(1).toLongLong(), qint64(recent[recent.size() - 2].durationMs));
    EXPECT_EQ(form.match(lines[1]).captured(2), QStringLiteral("unknown"));
}

// Last: it ends the sampler and closes the sink for the process.
TEST_F(PerfSamplerRun, SigusrOneWritesASnapshotWhileStartedAndIsHarmlessAfter)
{
    PerfSampler& sampler = PerfSampler::shared();
    ASSERT_TRUE(sampler.withLifecycle([](PerfSampler::Lifecycle& l) { return l.running; })) << "bootstrap starts it";

    // A child keeps the signal's default: a handler does not survive exec.
    QProcess child;
    // Both masks are looked at because exec resets a caught signal to its default but keeps an
    // ignored one ignored. The grep reads the status of its own process, after the exec.
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("grep -E '^Sig(Ign|Cgt)' /proc/self/status")});
    ASSERT_TRUE(child.waitForFinished(10000));
    const QString status = QString::fromLatin1(child.readAllStandardOutput());
    for (const QString& line : status.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The mask is the hexadecimal number after the tab, with signal n at bit n - 1. Where
        // SIGUSR1 is 10, as on x86 Linux, that is bit 9, or 0x200.
        const uint64_t mask = line.section(QLatin1Char('\t'), 1).trimmed().toULongLong(nullptr, 16);
        EXPECT_EQ(mask & (uint64_t(1) << (SIGUSR1 - 1)), 0u) << qPrintable(line);
    }

    QFile::remove(snapshotPath());
    {
        qv::test::LogCapture log("ai.quorvantel.one.sampler");
        ::kill(::getpid(), SIGUSR1);
        ASSERT_TRUE(qv::test::waitFor([] { return QFileInfo::exists(snapshotPath()); }, 5000));
        // Waited for separately, since the file can exist before the line is logged.
        ASSERT_TRUE(qv::test::waitFor([&] { return !log.lines().isEmpty(); }, 5000));
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("perf snapshot written to ") + snapshotPath()});
    }

    Perf::markTerminate();
    // Termination has to stop both the sampler and its watchdog; either one still set makes this
    // true.
    EXPECT_FALSE(sampler.withLifecycle([](PerfSampler::Lifecycle& l) { return l.running || l.watchdog; }));
    // Removed first so that a late snapshot would be noticed. The signal sent next would end the
    // process if its default action were back, so reaching the checks is part of the test.
    QFile::remove(snapshotPath());
    ::kill(::getpid(), SIGUSR1);
    // The absence of a file cannot be waited for, so the test gives a snapshot 300 ms to appear.
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(snapshotPath()));
    // Nothing follows the termination row.
    const QString path = *PerfSink::shared().path();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Trimming drops the final newline, which would otherwise leave an empty last piece in place
    // of the termination row.
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    EXPECT_EQ(qv::test::jsonObject(lines.last()).value(QStringLiteral("n")).toString(), QStringLiteral("app.terminate"));
}
