// The frame probe on real Qt Quick windows at level 1: switching it, and a live window.
#include "support/EventLoopWait.h"
#include "telemetry/PerfFrameProbe.h"
#include "telemetry/PerfLevel.h"
#include "telemetry/PerfSampler.h"
#include "telemetry/gui/PerfWindowFrames.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace qv;

TEST(PerfWindowFrames, EnablingKeepsTheHeldProbeAndReenablingStartsAfresh)
{
    ASSERT_EQ(Perf::level(), 1);
    PerfSampler sampler;
    QQuickWindow first;
    QQuickWindow second;
    PerfWindowFrames::setFrameProbe(sampler, true, &first);
    const auto held = sampler.frameProbe();
    ASSERT_TRUE(held);
    PerfWindowFrames::setFrameProbe(sampler, true, &second);
    EXPECT_EQ(sampler.frameProbe(), held) << "a second window took the probe";

    // A late frame on the held probe, then off and on: the new probe has no history.
    held->tick(1.0);
    held->tick(1.2);
    ASSERT_EQ(sampler.frameStats()->dropped, 1);
    PerfWindowFrames::setFrameProbe(sampler, false, nullptr);
    EXPECT_FALSE(sampler.frameProbe());
    EXPECT_FALSE(sampler.frameStats());
    PerfWindowFrames::setFrameProbe(sampler, true, &second);
    ASSERT_TRUE(sampler.frameProbe());
    EXPECT_NE(sampler.frameProbe(), held);
    EXPECT_EQ(sampler.frameStats()->dropped, 0);
    EXPECT_EQ(sampler.frameStats()->maxMs, 0);
    PerfWindowFrames::setFrameProbe(sampler, false, nullptr);
}

TEST(PerfWindowFrames, ALiveWindowIsMeasured)
{
    PerfSampler sampler;
    QQuickWindow window;
    window.resize(200, 120);
    window.setColor(Qt::darkGray);
    auto* item = new QQuickItem(window.contentItem());
    item->setSize({50, 50});
    PerfWindowFrames::setFrameProbe(sampler, true, &window);
    window.show();
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    // Ask for frames until the probe has a few intervals.
    const bool measured = qv::test::waitFor([&] {
        window.update();
        return sampler.frameStats()->sampled >= 3;
    }, 20000);
    ASSERT_TRUE(measured) << "frames swapped: " << frames;
    const PerfFrameStats stats = *sampler.frameStats();
    EXPECT_GT(stats.nominalHz, 0);
    EXPECT_GT(stats.p50Ms, 0);
    EXPECT_GE(stats.maxMs, stats.p99Ms);
    PerfWindowFrames::setFrameProbe(sampler, false, nullptr);
}
