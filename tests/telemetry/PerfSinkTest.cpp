// The sink on real folders at level 1: batches, bounds, failures and pruning.
#include "TelemetryTestSupport.h"

#include "support/TestEnvironment.h"
#include "telemetry/PerfCounters.h"
#include "telemetry/PerfLevel.h"
#include "telemetry/PerfSignpostID.h"
#include "telemetry/PerfSink.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace qv;
using qv::test::fileLines;
using qv::test::isJsonObjectLine;
using qv::test::jsonObject;

namespace {

const char* const kSinkLog = "ai.quorvantel.one.sink";

// A fresh folder named for the test, made the telemetry folder.
QString useFolder(const QString& name)
{
    // The folder is only named here, not made: opening the sink creates it. This has to be called
    // before the open; a test that puts files there first makes the folder itself.
    const QString folder = qv::test::sandboxRoot() + QStringLiteral("/sink-") + name;
    qputenv("QVONE_PERF_DIR", folder.toUtf8());
    return folder;
}

void enqueueEvents(PerfSink& sink, int n)
{
    for (int i = 0; i < n; ++i)
        sink.enqueue(PerfSink::Kind::event, rawValue(PerfSignpostID::ptySpawn), std::nullopt, {{QStringLiteral("i"), i}});
}

// The request alone does not wait for the writing. After the second call, file, byte count and
// drop counter can be compared.
void flush(PerfSink& sink)
{
    sink.requestFlush();
    sink.waitUntilIdle();
}

// The counter belongs to the process and keeps the losses of earlier tests, so each test compares
// with the value it started from.
int64_t dropped()
{
    return PerfCounters::shared().total(PerfCounter::sinkDropped);
}

void touch(const QString& path, const QDateTime& modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}\n");
    f.flush(); // a later flush would move the time again
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

TEST(PerfSinkBuffer, DrainsEarlyOnceAndRefusesBeyondTheBound)
{
    ASSERT_EQ(Perf::level(), 1);
    PerfSink::Buffer buffer;
    using Outcome = PerfSink::Buffer::Outcome;
    // The time serves as a row number here, which lets the test check the order after the take.
    auto row = [](uint64_t n) {
        PerfSink::Row r;
        r.uptimeNs = n;
        return r;
    };
    const int64_t eventsBefore = PerfCounters::shared().total(PerfCounter::sinkEvents);
    const int64_t droppedBefore = dropped();
    for (uint64_t i = 1; i <= 20000; ++i) {
        // The 512th row asks for a drain. Nothing is taken in this loop, so that drain stays
        // pending and the rows from 513 to 20000 are merely queued.
        const Outcome expected = i == 512 ? Outcome::drain : Outcome::queued;
        ASSERT_EQ(buffer.append(row(i)), expected) << i;
    }
    EXPECT_EQ(buffer.append(row(20001)), Outcome::refused);
    EXPECT_EQ(buffer.size(), 20000u);
    // Every row taken is an event, the refused one a loss.
    EXPECT_EQ(PerfCounters::shared().total(PerfCounter::sinkEvents), eventsBefore + 20000);
    EXPECT_EQ(dropped(), droppedBefore + 1);

    std::vector<PerfSink::Row> taken;
    buffer.takeAll(taken);
    ASSERT_EQ(taken.size(), 20000u);
    EXPECT_EQ(taken.front().uptimeNs, 1u);
    EXPECT_EQ(taken.back().uptimeNs, 20000u);
    EXPECT_EQ(buffer.size(), 0u);
    // A take clears the pending drain: the next 512 ask again.
    for (uint64_t i = 1; i < 512; ++i)
        buffer.append(row(i));
    EXPECT_EQ(buffer.append(row(512)), Outcome::drain);
}

TEST(PerfSink, WritesBatchesInOrderWithSequenceNumbers)
{
    const QString folder = useFolder(QStringLiteral("order"));
    const int64_t bytesBefore = PerfCounters::shared().total(PerfCounter::sinkBytes);
    PerfSink sink;
    enqueueEvents(sink, 3); // before the open: written first, ahead of the header
    sink.open();
    const auto path = sink.path();
    ASSERT_TRUE(path);
    enqueueEvents(sink, 600); // passes the early-drain mark
    // A line encoded beforehand is written as it stands, without a sequence number.
    sink.enqueueLine(R"({"k":"s","n":"sampler.tick","u":1})");
    flush(sink);

    const QList<QByteArray> lines = fileLines(*path);
    ASSERT_EQ(lines.size(), 3 + 1 + 600 + 1);
    int64_t sequence = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(isJsonObjectLine(lines[i]));
        const QJsonObject o = jsonObject(lines[i]);
        if (i == 3) {
            EXPECT_EQ(o.value("k").toString(), QStringLiteral("h"));
            EXPECT_FALSE(o.contains("q"));
        } else if (i == lines.size() - 1) {
            EXPECT_EQ(lines[i], QByteArray(R"({"k":"s","n":"sampler.tick","u":1})"));
        } else {
            // The header takes no number: the line before it has 3 and the line after it has 4, up
            // to 603 for the last event, across the batches.
            EXPECT_EQ(o.value("q").toInteger(), ++sequence);
        }
    }
    // Qt's permission flags use one hexadecimal digit for each class, so this mask keeps user,
    // group and other and leaves out the separate owner digit. Neither group nor other may have
    // access to the file or its folder.
    EXPECT_EQ(QFileInfo(*path).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);

    // The close writes what came before it; nothing after it is ever written.
    enqueueEvents(sink, 2);
    sink.close();
    // 700 rows would pass the early-drain mark, so a sink that still accepted rows would write
    // some of them.
    enqueueEvents(sink, 700);
    sink.waitUntilIdle();
    EXPECT_EQ(fileLines(*path).size(), lines.size() + 2);
    EXPECT_EQ(sink.bytes(), QFileInfo(*path).size());
    // The counter grows by the whole file, header included.
    EXPECT_EQ(PerfCounters::shared().total(PerfCounter::sinkBytes) - bytesBefore, QFileInfo(*path).size());
    EXPECT_EQ(sink.path(), path);
}

TEST(PerfSink, UnwritableFolderRefusesBatchesAndLogsEachReasonOnce)
{
    // A folder below a plain file cannot be made, not even by root.
    const QString blocker = qv::test::sandboxRoot() + QStringLiteral("/sink-blocker");
    touch(blocker, QDateTime::currentDateTime());
    qputenv("QVONE_PERF_DIR", (blocker + QStringLiteral("/perf")).toUtf8());
    qv::test::LogCapture log(kSinkLog);

    PerfSink sink;
    sink.open();
    EXPECT_FALSE(sink.path());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("perf sink could not open ") + blocker + QStringLiteral("/perf/"))) << log.lines()[0].toStdString();

    const int64_t before = dropped();
    // One row short of the mark for an early drain, so no batch is tried and nothing is lost yet.
    // The next row completes the batch of 512, which is then dropped whole.
    enqueueEvents(sink, 511);
    sink.waitUntilIdle();
    EXPECT_EQ(dropped(), before);
    enqueueEvents(sink, 1);
    sink.waitUntilIdle();
    EXPECT_EQ(dropped(), before + 512);
    enqueueEvents(sink, 512);
    sink.waitUntilIdle();
    EXPECT_EQ(dropped(), before + 1024);
    // The second lost batch adds 512 to the counter but no further line to the log.
    EXPECT_EQ(log.lines(), (QStringList{log.lines()[0], QStringLiteral("perf sink dropping rows — sink file never opened")}));
}

TEST(PerfSink, FileCapLetsTheLastBatchPassWhole)
{
    useFolder(QStringLiteral("cap"));
    qv::test::LogCapture log(kSinkLog);
    PerfSink sink;
    sink.open();
    flush(sink);
    const QString path = *sink.path();

    // Fill the file to 67,108,800 bytes with long pre-encoded lines.
    int64_t remaining = 67108800 - sink.bytes();
    while (remaining > 0) {
        const int64_t size = std::min<int64_t>(remaining, 1000000);
        // The sink adds a newline to each line, so one byte less is handed over to make the file
        // grow by exactly this size.
        sink.enqueueLine(QByteArray(size - 1, 'x'));
        remaining -= size;
    }
    flush(sink);
    ASSERT_EQ(sink.bytes(), 67108800);

    // Still below the cap: the next batch goes in whole, past 64 MiB.
    sink.enqueueLine(QByteArray(9999, 'y'));
    flush(sink);
    // 9,999 bytes and a newline make 10,000. The size before the batch decides, so this one may
    // pass the cap and those after it are refused.
    EXPECT_EQ(sink.bytes(), 67118800);
    EXPECT_EQ(QFileInfo(path).size(), 67118800);

    const int64_t before = dropped();
    enqueueEvents(sink, 3);
    flush(sink);
    enqueueEvents(sink, 2);
    flush(sink);
    // Both later batches are lost, 3 and 2 rows, and the reason is logged once.
    EXPECT_EQ(dropped(), before + 5);
    EXPECT_EQ(QFileInfo(path).size(), 67118800);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("perf sink dropping rows — reached the 64MB file cap")});
    sink.close();
    // The file is larger than 64 MiB, so it is not left lying in the sandbox.
    QFile::remove(path);
}

TEST(PerfSink, FailedWriteLeavesOnlyWholeLines)
{
    useFolder(QStringLiteral("write-failure"));
    qv::test::LogCapture log(kSinkLog);
    PerfSink sink;
    sink.open();
    flush(sink);
    const QString path = *sink.path();
    const int64_t good = sink.bytes();

    // A file size limit just past the header makes the next batch stop halfway.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG; the signal's default action
    // would end the test process.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = rlim_t(good + 100);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);

    const int64_t before = dropped();
    enqueueEvents(sink, 10);
    flush(sink);
    enqueueEvents(sink, 4);
    flush(sink);
    // The limit holds for every file the process writes, so it is lifted before any check. Only
    // the soft limit was lowered, which is why it can be raised again.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);

    // The whole batch of 10 counts as lost, including rows that would have fitted below the limit,
    // and so do the 4 after it.
    EXPECT_EQ(dropped(), before + 14);
    // Whatever part of the batch reached the file has been cut off again, back to the end of the
    // header.
    EXPECT_EQ(QFileInfo(path).size(), good);
    EXPECT_EQ(sink.bytes(), good);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("perf sink dropping rows — write failed: "))) << log.lines()[0].toStdString();

    // The next batch is tried normally and every line of the file still parses.
    enqueueEvents(sink, 2);
    sink.close();
    const QList<QByteArray> lines = fileLines(path);
    // The header and the two rows that the close wrote.
    ASSERT_EQ(lines.size(), 3);
    for (const QByteArray& line : lines)
        EXPECT_TRUE(isJsonObjectLine(line));
}

TEST(PerfSink, PruningRemovesOnlyItsOwnOldFiles)
{
    const QDateTime now = QDateTime::currentDateTime();
    {
        const QString folder = useFolder(QStringLiteral("prune"));
        QDir().mkpath(folder);
        QStringList own;
        for (int i = 0; i < 25; ++i) { // newest first
            // The names run from 235959 down to 235935 and the file times from one hour ago to 25,
            // so the order by name and by age is the same.
            own << QStringLiteral("%1/dev-20261201-%2-1000.jsonl").arg(folder).arg(235959 - i, 6, 10, QLatin1Char('0'));
            touch(own.last(), now.addSecs(-3600 * (i + 1)));
        }
        const QString eightDays = folder + QStringLiteral("/standard-20261201-000000-999.jsonl");
        touch(eightDays, now.addDays(-8));
        // All are older than eight days, so only their names keep them: no flavour, a shortened
        // date, another kind of file, a further suffix.
        const QStringList foreign = {folder + QStringLiteral("/notes.jsonl"), folder + QStringLiteral("/dev-2026.jsonl"),
                                     folder + QStringLiteral("/snapshot.json"), folder + QStringLiteral("/dev-20261201-000000-1.jsonl.bak")};
        for (const QString& f : foreign)
            touch(f, now.addDays(-30));

        PerfSink sink;
        sink.open();
        sink.waitUntilIdle();
        ASSERT_TRUE(sink.path());
        EXPECT_TRUE(QFileInfo::exists(*sink.path()));
        // Indexes 0 to 18 stay. The other six go because of the count alone, as the oldest is
        // little more than a day old.
        for (int i = 0; i < 25; ++i) // its own file and the 19 newest make 20
            EXPECT_EQ(QFileInfo::exists(own[i]), i < 19) << i;
        EXPECT_FALSE(QFileInfo::exists(eightDays));
        for (const QString& f : foreign)
            EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    }
    {
        // Old files go even when fewer than 20 are there.
        const QString folder = useFolder(QStringLiteral("prune-few"));
        QDir().mkpath(folder);
        const QString recent = folder + QStringLiteral("/dev-20261215-120000-7.jsonl");
        const QString old = folder + QStringLiteral("/dev-20261208-120000-7.jsonl");
        touch(recent, now.addSecs(-3600));
        touch(old, now.addDays(-8));
        PerfSink sink;
        sink.open();
        sink.waitUntilIdle();
        EXPECT_TRUE(QFileInfo::exists(recent));
        EXPECT_FALSE(QFileInfo::exists(old));
    }
}

TEST(PerfSink, FlushTimerDrainsUnasked)
{
    useFolder(QStringLiteral("timer"));
    PerfSink sink;
    sink.open();
    enqueueEvents(sink, 1);
    const QString path = *sink.path();
    // One row is far below the early-drain mark and nobody asks for a flush, so only the timer can
    // write it. The loop allows about ten seconds for the header and the row.
    for (int i = 0; i < 200 && fileLines(path).size() < 2; ++i)
        QThread::msleep(50);
    EXPECT_EQ(fileLines(path).size(), 2);
}

TEST(PerfSink, OwnFileNames)
{
    for (const char* name : {"dev-20261216-203000-4242.jsonl", "standard-20260101-000000-1.jsonl", "performance-20260101-000000-99999.jsonl"})
        EXPECT_TRUE(PerfSink::isOwnFileName(QLatin1String(name))) << name;
    // The near misses each break one part of the name: an unknown flavour, a suffix after the
    // ending, no final number, a time of four digits instead of six.
    for (const char* name : {"notes.jsonl", "dev-2026.jsonl", "other-20261216-203000-4242.jsonl", "dev-20261216-203000-4242.jsonl.bak",
                             "dev-20261216-203000-.jsonl", "dev-20261216-2030-4242.jsonl", "snapshot.json"})
        EXPECT_FALSE(PerfSink::isOwnFileName(QLatin1String(name))) << name;
}
