// The frame ring on synthetic timestamps: drops, the ring's bound and the percentiles.
#include "telemetry/PerfCounters.h"
#include "telemetry/PerfFrameProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numeric>

using namespace qv;

namespace {

// Frames at `hz` from one second on, with the given extra gaps (interval index → ms).
void frames(PerfFrameProbe& probe, int count, double hz, std::map<int, double> gaps = {})
{
    double t = 1.0;
    for (int i = 0; i < count; ++i) {
        // Gap i lies between tick i and tick i + 1, so count ticks make count - 1 intervals and a
        // gap at index count - 1 would never reach the probe. With 60 Hz and {4, 50.0}, the fifth
        // interval lasts 50 ms instead of 16.67.
        probe.tick(t);
        const auto gap = gaps.find(i);
        t += gap == gaps.end() ? 1.0 / hz : gap->second / 1000.0;
    }
}

} // namespace

TEST(PerfFrameProbe, OneFrameOnlySetsTheReference)
{
    PerfCounters counters;
    PerfFrameProbe probe(&counters);
    probe.tick(5.0);
    const PerfFrameStats s = probe.stats();
    EXPECT_EQ(s.sampled, 0);
    EXPECT_EQ(s.p50Ms, 0);
    EXPECT_EQ(s.p99Ms, 0);
    EXPECT_EQ(s.maxMs, 0);
    // No nominal rate was set here, so this is the probe's default.
    EXPECT_NEAR(s.nominalHz, 60.0, 1e-9);
}

TEST(PerfFrameProbe, ALateFrameIsDroppedAndCounted)
{
    PerfCounters counters;
    PerfFrameProbe probe(&counters);
    frames(probe, 10, 60.0, {{4, 50.0}});
    const PerfFrameStats s = probe.stats();
    // Ten ticks make nine intervals. The limit at the default 60 Hz is 1.5 × 16.67 = 25 ms, so
    // only the 50 ms interval counts as a drop.
    EXPECT_EQ(s.sampled, 9);
    EXPECT_EQ(s.dropped, 1);
    EXPECT_NEAR(s.maxMs, 50.0, 1e-6);
    EXPECT_NEAR(s.p50Ms, 1000.0 / 60.0, 1e-6);
    EXPECT_EQ(counters.total(PerfCounter::renderFramesDropped), 1);
}

TEST(PerfFrameProbe, DroppedMeansStrictlyLaterThanOneAndAHalfNominal)
{
    // Each limit is tried at its edge: 20 ms nominal gives 30, 60 Hz gives 25 and 120 Hz gives
    // 12.5. An interval equal to the limit is not a drop.
    struct Case {
        double ms, nominalMs;
        bool dropped;
    } cases[] = {{30.0, 20.0, false}, {30.000001, 20.0, true}, {25.0, 1000.0 / 60.0, false}, {25.01, 1000.0 / 60.0, true}, {12.5, 1000.0 / 120.0, false},
                 {12.6, 1000.0 / 120.0, true}, {24.9, 1000.0 / 60.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        PerfCounters counters;
        PerfFrameProbe::Ring ring;
        ring.record(c.ms, c.nominalMs, counters);
        EXPECT_EQ(ring.dropped, c.dropped ? 1 : 0);
        EXPECT_EQ(counters.total(PerfCounter::renderFramesDropped), c.dropped ? 1 : 0);
    }
}

TEST(PerfFrameProbe, TheRingKeepsTheLast600Intervals)
{
    PerfCounters counters;
    PerfFrameProbe probe(&counters);
    // 400 slow intervals, then 600 quick ones that push every slow one out of the ring.
    std::map<int, double> gaps;
    for (int i = 0; i < 400; ++i)
        gaps[i] = 100.0;
    // 1001 ticks make 1000 intervals: 400 of 100 ms, then 600 of 10 ms. The nominal rate stays at
    // 60 Hz, so the quick ones are early rather than late.
    frames(probe, 1001, 100.0, gaps);
    const PerfFrameStats s = probe.stats();
    EXPECT_EQ(s.sampled, 600);
    EXPECT_NEAR(s.p99Ms, 10.0, 1e-6);
    // Drops and the longest interval are since the probe began, not within the ring.
    EXPECT_EQ(s.dropped, 400);
    EXPECT_NEAR(s.maxMs, 100.0, 1e-6);
}

TEST(PerfFrameProbe, PercentilesTakeTheNearestIndexHalvesAway)
{
    std::vector<double> sorted(600);
    std::iota(sorted.begin(), sorted.end(), 0.0);
    // Each value equals its index, so the results show the index chosen out of 0 to 599: 0.5 × 599
    // = 299.5 goes up to 300, and 0.95 × 599 = 569.05 goes down to 569.
    EXPECT_EQ(PerfFrameProbe::percentile(0.5, sorted), 300.0);
    EXPECT_EQ(PerfFrameProbe::percentile(0.95, sorted), 569.0);
    EXPECT_EQ(PerfFrameProbe::percentile(0.99, sorted), 593.0);
    EXPECT_EQ(PerfFrameProbe::percentile(1.0, sorted), 599.0);
    EXPECT_EQ(PerfFrameProbe::percentile(0.5, {}), 0.0);
    EXPECT_EQ(PerfFrameProbe::percentile(0.99, {7.0}), 7.0);
    EXPECT_EQ(PerfFrameProbe::percentile(std::nan(""), sorted), 0.0);
}

TEST(PerfFrameProbe, NominalRateFollowsTheDisplayAndIgnoresNonsense)
{
    PerfFrameProbe probe;
    probe.setNominal(1.0 / 120.0);
    EXPECT_NEAR(probe.stats().nominalHz, 120.0, 1e-9);
    // Zero, negative and infinite durations have no usable rate, so the last good one must stay.
    probe.setNominal(0);
    probe.setNominal(-1);
    probe.setNominal(std::numeric_limits<double>::infinity());
    EXPECT_NEAR(probe.stats().nominalHz, 120.0, 1e-9);
}
