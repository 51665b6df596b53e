// The frame probe of the start-up step, run once with "QVONE_PERF_FRAMES" set to "1" and
// once with "true" (the test's environment says which).
#include "support/EventLoopWait.h"
#include "telemetry/PerfLevel.h"
#include "telemetry/PerfSampler.h"
#include "telemetry/gui/PerfStartup.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace qv;

TEST(PerfStartup, TheFirstFocusedWindowGetsTheProbeOnlyWhenAskedExactly)
{
    ASSERT_EQ(Perf::level(), 1);
    const bool asked = qgetenv("QVONE_PERF_FRAMES") == "1";
    PerfSampler& sampler = PerfSampler::shared();
    ASSERT_FALSE(sampler.frameProbe());
    Perf::startFrameProbe();
    // A second call installs nothing more, whatever the environment says by then.
    qputenv("QVONE_PERF_FRAMES", asked ? "true" : "1");
    Perf::startFrameProbe();

    QQuickWindow first;
    first.resize(120, 80);
    first.show();
    first.requestActivate();
    ASSERT_TRUE(qv::test::waitFor([&] { return QGuiApplication::focusWindow() == &first; }, 10000));
    qv::test::waitFor([] { return false; }, 100);
    const auto probe = sampler.frameProbe();
    EXPECT_EQ(bool(probe), asked);

    QQuickWindow second;
    second.resize(120, 80);
    second.show();
    second.requestActivate();
    ASSERT_TRUE(qv::test::waitFor([&] { return QGuiApplication::focusWindow() == &second; }, 10000));
    qv::test::waitFor([] { return false; }, 100);
    EXPECT_EQ(sampler.frameProbe(), probe) << "the probe stays with the first window";
    sampler.setFrameProbe(nullptr);
}
