// Intervals, events and counts at level 1, through the process's own sink and statistics.
#include "TelemetryTestSupport.h"

#include "support/TestEnvironment.h"
#include "telemetry/Perf.h"
#include "telemetry/PerfSampler.h"
#include "telemetry/PerfSink.h"
#include "telemetry/PerfStats.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace qv;
using qv::test::isJsonObjectLine;
using qv::test::jsonObject;

namespace {

// Runs against the process-wide sink, statistics, counters and main-thread stack, which are set up
// once and carry over from test to test. A test therefore has to end every interval it begins, and
// has to read past old rows with newLines before it counts its own.
class PerfOperations : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder has to be named before bootstrap, which opens the sink there.
        qputenv("QVONE_PERF_DIR", (qv::test::sandboxRoot() + QStringLiteral("/perf-ops")).toUtf8());
        Perf::bootstrap();
        // The launch interval ends right away so every test starts with an empty stack.
        s_launch = Perf::takeLaunchToken();
        // The extra attribute lets the first test see that attributes given at the end are written
        // after the token's own.
        if (s_launch)
            Perf::end(*s_launch, {{QStringLiteral("extra"), 1}});
    }

    // The lines the process's sink wrote since the previous call.
    static QList<QByteArray> newLines()
    {
        // Rows are written in the background, so reading the file before the flush has finished
        // could miss the newest ones.
        PerfSink::shared().requestFlush();
        PerfSink::shared().waitUntilIdle();
        const QList<QByteArray> all = qv::test::fileLines(PerfSink::shared().path().value_or(QString()));
        // s_seen is the number of lines already handed out. If three were seen and the file now
        // has five, the last two are returned and s_seen becomes 5.
        QList<QByteArray> fresh = all.mid(s_seen);
        s_seen = all.size();
        return fresh;
    }

    static std::optional<PerfStats::Summary> summary(PerfSignpostID id)
    {
        for (const auto& s : PerfStats::shared().summaries())
            if (s.name == QLatin1String(name(id)))
                return s;
        // Nothing found means that no interval of this signpost has ended in this process. Callers
        // that dereference the result at once rely on having ended one.
        return std::nullopt;
    }

    // Raw signpost ids of the open main-thread intervals, oldest first.
    static std::vector<uint16_t> stack() { return PerfSampler::shared().mainIntervals(); }

    static inline std::optional<PerfToken> s_launch;
    static inline qsizetype s_seen = 0;
};

} // namespace

TEST_F(PerfOperations, BootstrapOpensTheSinkAndTheLaunchInterval)
{
    EXPECT_EQ(Perf::level(), 1);
    ASSERT_TRUE(s_launch);
    EXPECT_TRUE(s_launch->live);
    // Taking the token in the suite's set-up also removed it, so the launch interval cannot be
    // taken and ended a second time.
    EXPECT_FALSE(Perf::launchToken());

    const QString folder = qv::test::sandboxRoot() + QStringLiteral("/perf-ops");
    const auto path = PerfSink::shared().path();
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), folder);
    EXPECT_TRUE(PerfSink::isOwnFileName(QFileInfo(*path).fileName()));
    // The mask covers owner, user, group and other bits, so equality also proves that group and
    // others have no access. Qt reports the owner's rights twice, as Owner and as User, when the
    // file belongs to the current user. In octal this is 0700 for the folder and 0600 for the
    // file.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_EQ(QFileInfo(*path).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // The header and the launch row are near the top of the file, so this has to be the first
    // newLines call of the process. A test that read them earlier would leave none here.
    const QList<QByteArray> lines = newLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(jsonObject(lines[0]).value("k").toString(), QStringLiteral("h"));
    const auto launch = std::find_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.contains("\"n\":\"app.launch\""); });
    ASSERT_NE(launch, lines.end());
    EXPECT_TRUE(launch->startsWith(R"({"k":"i","n":"app.launch","u":)"));
    // Its own attributes first, then those given at its end.
    EXPECT_TRUE(launch->endsWith(R"("a":{"flavor":"standard","build":"release","extra":1}})")) << launch->constData();
    EXPECT_TRUE(summary(PerfSignpostID::appLaunch));
}

TEST_F(PerfOperations, MainThreadStackDropsTheOldestAndWarnsOnce)
{
    qv::test::LogCapture log("ai.quorvantel.one.sampler");
    std::vector<PerfToken> tokens;
    tokens.push_back(Perf::begin(PerfSignpostID::storeLoad));
    // One store.load and 31 probes fill the stack to its bound of 32. The next begin still pushes
    // its own id and makes room by dropping the oldest, store.load.
    for (int i = 0; i < 31; ++i)
        tokens.push_back(Perf::begin(PerfSignpostID::probeAgents));
    tokens.push_back(Perf::begin(PerfSignpostID::chatTurn)); // the 33rd
    EXPECT_TRUE(tokens.back().pushedOnMain);

    std::vector<uint16_t> s = stack();
    ASSERT_EQ(s.size(), 32u);
    EXPECT_EQ(s.front(), rawValue(PerfSignpostID::probeAgents));
    EXPECT_EQ(s.back(), rawValue(PerfSignpostID::chatTurn));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first(), QStringLiteral("main-interval stack hit 32; dropped store.load — an interval was begun without an end"));

    // A second drop happens without a second log line, so a leak cannot flood the log.
    tokens.push_back(Perf::begin(PerfSignpostID::authRestore)); // the 34th drops the second
    EXPECT_EQ(stack().size(), 32u);
    EXPECT_EQ(log.lines().size(), 1);

    // Ending everything empties the stack; the dropped ones find nothing to remove.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
        Perf::end(*it);
    EXPECT_TRUE(stack().empty());
    // Reads past this test's rows so that they are not counted by a later test.
    newLines();
}

TEST_F(PerfOperations, IntervalsLeaveTheStackFromAnyThread)
{
    // Begun on the main thread, ended on a background one.
    const PerfToken spawn = Perf::begin(PerfSignpostID::ptySpawn);
    EXPECT_EQ(stack(), std::vector<uint16_t>{rawValue(PerfSignpostID::ptySpawn)});
    // The id must be gone by the time end returns on the other thread, since the stack is checked
    // right after the join.
    std::thread([&] { Perf::end(spawn); }).join();
    EXPECT_TRUE(stack().empty());

    // Begun on a background thread: the stack is not involved.
    PerfToken background;
    std::thread([&] { background = Perf::begin(PerfSignpostID::chatBatch); }).join();
    EXPECT_TRUE(background.live);
    EXPECT_FALSE(background.pushedOnMain);
    EXPECT_TRUE(stack().empty());
    // Ended on the main thread although it was never pushed there; the token's pushedOnMain flag
    // records that difference.
    Perf::end(background);
    EXPECT_EQ(summary(PerfSignpostID::chatBatch)->count, 1);

    // Two open intervals of one signpost, ended in begin order: each end takes the newest.
    const PerfToken first = Perf::begin(PerfSignpostID::storeSave);
    const PerfToken nested = Perf::begin(PerfSignpostID::storeLoad);
    const PerfToken second = Perf::begin(PerfSignpostID::storeSave);
    // The stack holds save, load, save. Removal goes by signpost id from the newest end, so ending
    // the first token takes the last save and leaves save, load. The order differs from the
    // tokens' own, but the stack is empty once all three have ended.
    Perf::end(first);
    EXPECT_EQ(stack(), (std::vector<uint16_t>{rawValue(PerfSignpostID::storeSave), rawValue(PerfSignpostID::storeLoad)}));
    Perf::end(second);
    Perf::end(nested);
    EXPECT_TRUE(stack().empty());
    newLines();
}

TEST_F(PerfOperations, EndingTwiceRecordsTwiceAndMergesAttributes)
{
    newLines();
    const PerfToken token = Perf::begin(PerfSignpostID::authPrewarm, {{QStringLiteral("a"), 1}});
    // Tokens are plain values with no shared ended state, so ending the copy records a second
    // interval.
    const PerfToken copy = token;
    Perf::end(token, {{QStringLiteral("a"), 2}, {QStringLiteral("b"), "x"}});
    Perf::end(copy);

    EXPECT_EQ(summary(PerfSignpostID::authPrewarm)->count, 2);
    const QList<QByteArray> lines = newLines();
    ASSERT_EQ(lines.size(), 2);
    // Attributes given at the end are appended, not merged by key, so "a" appears twice with the
    // token's own value first. The second row shows that they were not stored in the token.
    EXPECT_TRUE(lines[0].endsWith(R"("a":{"a":1,"a":2,"b":"x"}})")) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith(R"("a":{"a":1}})")) << lines[1].constData();
    // Structured rows are numbered in write order.
    EXPECT_EQ(jsonObject(lines[1]).value("q").toInteger(), jsonObject(lines[0]).value("q").toInteger() + 1);
    for (const QByteArray& line : lines) {
        EXPECT_TRUE(isJsonObjectLine(line));
        // The default of -1 makes a row without a duration fail the check.
        EXPECT_GE(jsonObject(line).value("d").toDouble(-1), 0.0);
    }
}

TEST_F(PerfOperations, EventsCountsAndVerboseIntervals)
{
    newLines();
    // The value passed with an event is written as "d"; the next event has none, so its row has no
    // such key.
    Perf::event(PerfSignpostID::appHang, 312.5, {{QStringLiteral("during"), "store.save"}});
    Perf::event(PerfSignpostID::authSignInOpen);
    EXPECT_FALSE(summary(PerfSignpostID::appHang)); // events leave the statistics alone
    EXPECT_TRUE(stack().empty());

    // "chat.parse" is verbose: inert below level 2.
    const PerfToken parse = Perf::beginVerbose(PerfSignpostID::chatParse);
    EXPECT_TRUE(parse.isInert());
    EXPECT_EQ(parse.startedAt, 0u);
    Perf::end(parse);
    EXPECT_FALSE(summary(PerfSignpostID::chatParse));

    const QList<QByteArray> lines = newLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(R"({"k":"e","n":"app.hang",)"));
    EXPECT_TRUE(lines[0].endsWith(R"(,"d":312.5,"a":{"during":"store.save"}})")) << lines[0].constData();
    EXPECT_TRUE(lines[1].startsWith(R"({"k":"e","n":"auth.open",)"));
    EXPECT_FALSE(jsonObject(lines[1]).contains("d"));

    // The counter belongs to the whole process, so only its growth is checked: 4096, plus 1 for
    // the call that gives no amount.
    const int64_t before = PerfCounters::shared().total(PerfCounter::ptyBytes);
    Perf::count(PerfCounter::ptyBytes, 4096);
    Perf::count(PerfCounter::ptyBytes);
    EXPECT_EQ(PerfCounters::shared().total(PerfCounter::ptyBytes), before + 4097);
}
