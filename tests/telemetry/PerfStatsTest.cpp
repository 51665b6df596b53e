/*
 * Checks how durations are sorted into logarithmic buckets and how summaries are derived from
 * them. Each bucket is half a doubling wide, starting at 0.05 ms, and a percentile is reported as
 * the geometric middle of the bucket it falls in. Count, total, maximum and last are exact, while
 * the percentiles are estimates. Each case uses a fresh PerfStats, so no durations carry over.
 */
#include "telemetry/PerfSignpostID.h"
#include "telemetry/PerfStats.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;

namespace {
const uint16_t launch = rawValue(PerfSignpostID::appLaunch);
const uint16_t save = rawValue(PerfSignpostID::storeSave);
// 1.0 ms is 20 times 0.05, and twice log2(20) is about 8.64, so it lands in bucket 8. The middle
// of that bucket lies at exponent (8 + 0.5) / 2 = 4.25.
const double oneMsMiddle = 0.05 * std::pow(2.0, 4.25); // about 0.9514 ms
} // namespace

TEST(PerfStats, BucketIndexByDuration)
{
    // Covers both sides of the first edge, 0.05 times the square root of 2 or about 0.07071, and
    // the clamping at both ends. Zero, negative and NaN durations go to bucket 0; anything from
    // about 37,072.8 ms up, infinity included, goes to bucket 39.
    const struct { double ms; int bucket; } cases[] = {
        {0.01, 0}, {0.05, 0}, {0.0707, 0}, {0.0708, 1}, {0.1, 2}, {1.0, 8}, {1.6, 10},
        {16.7, 16}, {51.2, 20}, {100.0, 21}, {1638.4, 30}, {37073.0, 39}, {100000.0, 39},
        {0.0, 0}, {-5.0, 0}, {std::nan(""), 0}, {HUGE_VAL, 39},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PerfStats::bucketIndex(c.ms), c.bucket) << c.ms;
}

TEST(PerfStats, PercentilesAreBucketMiddles)
{
    {
        PerfStats stats;
        stats.record(launch, 1.0);
        const auto s = stats.summaries();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].name, QStringLiteral("app.launch"));
        EXPECT_EQ(s[0].count, 1);
        EXPECT_EQ(s[0].totalMs, 1.0);
        EXPECT_EQ(s[0].maxMs, 1.0);
        EXPECT_EQ(s[0].lastMs, 1.0);
        EXPECT_NEAR(s[0].p50Ms, 0.9514, 1e-4);
        EXPECT_DOUBLE_EQ(s[0].p95Ms, oneMsMiddle);
        EXPECT_DOUBLE_EQ(s[0].p99Ms, oneMsMiddle);
    }
    {
        // One slow outlier in a hundred does not reach the 99th percentile...
        PerfStats stats;
        for (int i = 0; i < 99; ++i)
            stats.record(save, 1.0);
        stats.record(save, 100.0);
        const auto s = stats.summaries().at(0);
        EXPECT_DOUBLE_EQ(s.p50Ms, oneMsMiddle);
        EXPECT_DOUBLE_EQ(s.p95Ms, oneMsMiddle);
        EXPECT_DOUBLE_EQ(s.p99Ms, oneMsMiddle);
        EXPECT_EQ(s.maxMs, 100.0);
        EXPECT_EQ(s.lastMs, 100.0);
    }
    {
        // ...two do.
        PerfStats stats;
        for (int i = 0; i < 98; ++i)
            stats.record(save, 1.0);
        stats.record(save, 100.0);
        stats.record(save, 100.0);
        const auto s = stats.summaries().at(0);
        EXPECT_DOUBLE_EQ(s.p50Ms, oneMsMiddle);
        EXPECT_DOUBLE_EQ(s.p95Ms, oneMsMiddle);
        // The 99th of the 100 ordered durations is now a slow one. 100 ms lies in bucket 21, whose
        // middle is 0.05 * 2^10.75, about 86.108.
        EXPECT_NEAR(s.p99Ms, 86.108, 1e-3);
    }
    {
        // The estimate is the bucket's middle, even above the longest duration seen.
        PerfStats stats;
        stats.record(save, 0.01);
        const auto s = stats.summaries().at(0);
        EXPECT_NEAR(s.p50Ms, 0.0595, 1e-4);
        EXPECT_EQ(s.maxMs, 0.01);
    }
}

TEST(PerfStats, SummariesLargestTotalFirstWithMaxAndLast)
{
    PerfStats stats;
    EXPECT_TRUE(stats.summaries().empty());
    stats.record(save, 30.0);
    stats.record(save, 10.0);
    stats.record(launch, 900.0);
    stats.record(500, 1.0); // outside the name table
    const auto s = stats.summaries();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].name, QStringLiteral("app.launch"));
    EXPECT_EQ(s[1].name, QStringLiteral("store.save"));
    EXPECT_EQ(s[1].totalMs, 40.0);
    EXPECT_EQ(s[1].maxMs, 30.0); // never decreases
    EXPECT_EQ(s[1].lastMs, 10.0); // follows the latest, even when smaller
    EXPECT_EQ(s[2].name, QStringLiteral("perf.unknown"));

    const auto back = PerfStats::Summary::fromJson(s[1].toJson());
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(*back, s[1]);
    // A summary lacking one member is refused, not filled in with a zero.
    QJsonObject missing = s[1].toJson();
    missing.remove(QStringLiteral("p99Ms"));
    EXPECT_FALSE(PerfStats::Summary::fromJson(missing));
}
