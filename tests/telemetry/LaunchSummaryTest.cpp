// The launch summary's two renderings and the display formatters, from given figures.
#include "telemetry/PerfLifecycle.h"
#include "telemetry/PerfNumbers.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

namespace {

// Feeds fixed figures to the display formatters and to LaunchSummary::make, then holds the results
// against literal strings or parses the JSON back. No clock takes part, so a result depends on the
// arguments alone. The text line and the JSON line come from the same summary but round and select
// differently, so each has its own expectation.
constexpr double kInf = std::numeric_limits<double>::infinity();

PerfStats::Summary summary(const char* name, int64_t count, double totalMs, double maxMs)
{
    PerfStats::Summary s;
    s.name = QString::fromLatin1(name);
    s.count = count;
    s.totalMs = totalMs;
    s.maxMs = maxMs;
    return s;
}

} // namespace

TEST(LaunchFormatters, FollowTheirThresholdsWithAPoint)
{
    // The unit is chosen before rounding: 999.99 is below 1000 and stays "1000ms", while 1000
    // itself becomes "1.00s". The double nearest 9.95 lies slightly below it, hence "9.9ms". NaN
    // and negative values end in milliseconds, positive infinity in seconds.
    const std::pair<double, const char*> ms[] = {
        {999.99, "1000ms"}, {1000, "1.00s"}, {0.5, "0.50ms"}, {9.95, "9.9ms"}, {10, "10ms"}, {1, "1.0ms"},
        {12345, "12.3s"},   {-3, "-3.00ms"}, {std::nan(""), "nanms"}, {kInf, "infs"}, {-kInf, "-infms"},
    };
    for (const auto& [value, text] : ms)
        EXPECT_EQ(formatMilliseconds(value), QLatin1String(text)) << value;
    // Huge but finite: every digit, no overflow.
    EXPECT_TRUE(formatMilliseconds(1e300).endsWith(QLatin1String(".0s")));
    // 1e300 ms is 1e297 s, about 298 digits before ".0s", so a length above 290 rules out exponent
    // notation and a cut-off buffer.
    EXPECT_GT(formatMilliseconds(1e300).size(), 290);

    // 1536 bytes are 1.5 KB and round to 2. UINT64_MAX over 2^30 rounds to 2^34, the figure in the
    // last row.
    const std::pair<uint64_t, const char*> bytes[] = {
        {0, "0B"}, {1023, "1023B"}, {1024, "1KB"}, {1536, "2KB"}, {uint64_t(1) << 20, "1MB"},
        {uint64_t(1) << 30, "1.00GB"}, {UINT64_MAX, "17179869184.00GB"},
    };
    for (const auto& [value, text] : bytes)
        EXPECT_EQ(formatBytes(value), QLatin1String(text)) << value;

    const std::pair<double, const char*> uptimes[] = {
        {59.94, "59.9s"}, {90, "1.5m"}, {3600, "1.0h"}, {std::nan(""), "nans"}, {kInf, "infh"},
    };
    for (const auto& [value, text] : uptimes)
        EXPECT_EQ(formatUptime(value), QLatin1String(text)) << value;
}

TEST(LaunchSummary, EveryFieldPresent)
{
    const QMap<QString, double> marks{{QStringLiteral("app.firstFrame"), 301.26}, {QStringLiteral("app.interactive"), 412.04}};
    // Total and maximum differ where it matters: stores report the total of 48.25 with its count,
    // while probe and pty report the longest single run, 61.5 rather than 90 and 14.2 rather than
    // 30.
    const std::vector<PerfStats::Summary> intervals{
        summary("store.load", 6, 48.25, 20), summary("probe.agents", 2, 90, 61.5), summary("auth.restore", 1, 7.5, 7.5),
        summary("pty.spawn", 3, 30, 14.2),
        summary("store.load", 99, 1, 1), // a second of the same name: the first wins
    };
    const LaunchSummary s = LaunchSummary::make(marks, intervals, 300ull << 20 | 12345, 2, QStringLiteral("dev"),
                                                QStringLiteral("release"), QStringLiteral("dev-20260101-120000-42.jsonl"), 433.3);
    EXPECT_EQ(s.text(), QStringLiteral("perf · launch 433ms · firstFrame 301ms · ready 412ms · stores 48ms (6) · probe 62ms"
                                       " · auth 7.5ms · pty 14ms · rss 300MB · → dev-20260101-120000-42.jsonl"));
    // 48.25 is an exact tie in binary and rounds to the even digit, 48.2. The hang count, flavor
    // and build appear here but not in the text, which in turn carries the file name.
    EXPECT_EQ(s.jsonLine(), QByteArray(R"({"event":"launch","launchMs":433.3,"firstFrameMs":301.3,"readyMs":412.0,)"
                                       R"("storesMs":48.2,"storeLoads":6,"probeMs":61.5,"authMs":7.5,"ptySpawnMs":14.2,)"
                                       R"("ptySpawns":3,"footprintMB":300,"hangs":2,"flavor":"dev","build":"release"})"));
}

TEST(LaunchSummary, AbsentFiguresLeaveTheirPartsOut)
{
    // Interactive before any first frame, no intervals, no footprint and no sink file.
    const LaunchSummary s = LaunchSummary::make({{QStringLiteral("app.interactive"), 5.0}}, {}, 0, 0, QStringLiteral("standard"),
                                                QStringLiteral("release"), std::nullopt, 6.25);
    EXPECT_EQ(s.text(), QStringLiteral("perf · launch 6.2ms · ready 5.0ms"));
    // Missing figures lose their keys, and so does a footprint of zero, but a hang count of zero
    // is still written.
    EXPECT_EQ(s.jsonLine(),
              QByteArray(R"({"event":"launch","launchMs":6.2,"readyMs":5.0,"hangs":0,"flavor":"standard","build":"release"})"));

    const LaunchSummary bare = LaunchSummary::make({}, {}, 0, 0, QStringLiteral("a\"b"), QStringLiteral("release"), std::nullopt, 1);
    EXPECT_EQ(bare.text(), QStringLiteral("perf · launch 1.0ms"));
    EXPECT_EQ(bare.jsonLine(), QByteArray(R"({"event":"launch","launchMs":1.0,"hangs":0,"flavor":"a\"b","build":"release"})"));
}

TEST(LaunchSummary, FiguresThatAreNoNumbersKeepTheLineJson)
{
    for (double bad : {std::nan(""), kInf, -kInf, 1e300}) {
        SCOPED_TRACE(bad);
        const LaunchSummary s = LaunchSummary::make({{QStringLiteral("app.firstFrame"), bad}}, {summary("pty.spawn", 1, bad, bad)},
                                                    UINT64_MAX, 0, QStringLiteral("dev"), QStringLiteral("release"), std::nullopt, bad);
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(s.jsonLine(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << s.jsonLine().constData();
        // UINT64_MAX >> 20 is 2^44 - 1, which a double holds exactly.
        EXPECT_EQ(o.value(QStringLiteral("footprintMB")).toDouble(), double(UINT64_MAX >> 20));
        // JSON has no NaN or infinity, so those launch times are written as 0; 1e300 is finite and
        // must come back unchanged.
        EXPECT_EQ(o.value(QStringLiteral("launchMs")).toDouble(), std::isfinite(bad) ? bad : 0.0);
        EXPECT_FALSE(s.text().isEmpty());
    }
    // The integer forms of such figures saturate rather than misbehave.
    EXPECT_EQ(PerfNumber::fixedText(std::nan(""), 1), QByteArray("nan"));
    EXPECT_EQ(clampToInt64(std::nan("")), 0);
    EXPECT_EQ(clampToInt64(kInf), INT64_MAX);
    EXPECT_EQ(clampToInt64(-1e300), INT64_MIN);
}
