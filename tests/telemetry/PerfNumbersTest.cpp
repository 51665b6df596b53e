/*
 * Checks how doubles become text and how they are rounded to a number of decimals. The two helpers
 * are tested apart and treat NaN differently: the text form replaces it, while rounding passes it
 * on.
 */
#include "telemetry/PerfNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::nan("");
} // namespace

TEST(PerfNumbers, DoubleTextIsShortestAndKeepsOneDecimal)
{
    // NaN and the infinities become 0.0 because JSON has no way to write them. Plain digits run
    // from 0.0001 to 1e15 in these cases; 0.00001 and 1e16 take an exponent.
    const struct { double in; const char* out; } cases[] = {
        {5.0, "5.0"}, {0.0, "0.0"}, {250.0, "250.0"}, {0.1, "0.1"}, {12.3456, "12.3456"},
        {-3.0, "-3.0"}, {1.0 / 3.0, "0.3333333333333333"}, {1e15, "1000000000000000.0"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1e16, "1e+16"},
        {notANumber, "0.0"}, {inf, "0.0"}, {-inf, "0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PerfNumber::doubleText(c.in), QByteArray(c.out)) << c.in;
    // Whatever form is chosen reads back as the same double.
    for (double v : {1e-7, 123456789.125, 0.30000000000000004, 1e300})
        EXPECT_EQ(PerfNumber::doubleText(v).toDouble(), v);
}

TEST(PerfNumbers, RoundingIsHalfAwayFromZero)
{
    const struct { double in; int decimals; double out; } cases[] = {
        {1.23456, 4, 1.2346}, {2.5, 4, 2.5}, {0.00005, 4, 0.0001}, {0.00004, 4, 0.0},
        {-1.25, 1, -1.3}, {1.25, 1, 1.3}, {16.666, 2, 16.67}, {1e300, 4, 1e300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PerfNumber::rounded(c.in, c.decimals), c.out) << c.in;
    // A caller that rounds first still relies on doubleText to replace the NaN.
    EXPECT_TRUE(std::isnan(PerfNumber::rounded(notANumber, 1)));
}
