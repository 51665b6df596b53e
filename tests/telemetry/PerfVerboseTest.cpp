// At level 2 the verbose intervals are live too.
#include "telemetry/Perf.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(PerfVerbose, VerboseIntervalsAreLive)
{
    ASSERT_EQ(Perf::level(), 2);
    const PerfToken parse = Perf::beginVerbose(PerfSignpostID::chatParse);
    EXPECT_TRUE(parse.live);
    EXPECT_NE(parse.startedAt, 0u);
    Perf::end(parse);
}
