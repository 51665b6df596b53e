/*
 * Checks the state a sampler keeps between ticks, without starting it or reading the process.
 * Separate samplers show the empty start and the bounded stack of open main-thread intervals,
 * where a push beyond 32 entries drops the oldest. The last test has two threads ask for the
 * shared object at once.
 */
#include "telemetry/PerfSampler.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qv;

TEST(PerfSampler, StartsEmpty)
{
    PerfSampler sampler;
    EXPECT_TRUE(sampler.mainIntervals().empty());
    EXPECT_FALSE(sampler.topMainInterval());
    EXPECT_FALSE(sampler.depthWarned());
    EXPECT_FALSE(sampler.frameProbe());
    EXPECT_FALSE(sampler.latestSample());
    EXPECT_EQ(sampler.hangSummary(), PerfHangSummary{});
    EXPECT_FALSE(sampler.withLifecycle([](PerfSampler::Lifecycle& l) { return l.running; }));
    EXPECT_FALSE(sampler.queueState().previous);
}

TEST(PerfSampler, IntervalStackKeepsTheNewest32)
{
    PerfSampler sampler;
    for (uint16_t i = 0; i < 32; ++i)
        EXPECT_FALSE(sampler.pushMainInterval(i));
    // A push onto the full stack returns the entry it drops: first 0, then 1, which leaves 2 at
    // the front.
    EXPECT_EQ(sampler.pushMainInterval(100), 0);
    EXPECT_EQ(sampler.pushMainInterval(101), 1);
    EXPECT_EQ(sampler.mainIntervals().size(), 32u);
    EXPECT_EQ(sampler.mainIntervals().front(), 2);
    EXPECT_EQ(sampler.topMainInterval(), 101);

    // A pop removes the newest entry of its signpost, from the middle if need be.
    sampler.pushMainInterval(5);
    sampler.popMainInterval(5);
    EXPECT_EQ(sampler.topMainInterval(), 101);
    const auto before = sampler.mainIntervals();
    // The 5 pushed last is gone already, so this removes the one from the loop, in the middle.
    sampler.popMainInterval(5);
    auto after = sampler.mainIntervals();
    EXPECT_EQ(after.size(), before.size() - 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), 5), 0);
    sampler.popMainInterval(999); // not there: unchanged
    EXPECT_EQ(sampler.mainIntervals(), after);

    // Returns the previous state, so only the first caller gets false.
    EXPECT_FALSE(sampler.markDepthWarned());
    EXPECT_TRUE(sampler.markDepthWarned());
}

TEST(PerfSampler, SharedIsOneObjectAcrossThreads)
{
    PerfSampler* seen[2] = {};
    std::thread a([&] { seen[0] = &PerfSampler::shared(); });
    std::thread b([&] { seen[1] = &PerfSampler::shared(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &PerfSampler::shared());
}
