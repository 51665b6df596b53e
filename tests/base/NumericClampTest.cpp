#include "base/NumericClamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::nan("");
} // namespace

TEST(NumericClamp, NeverLeavesTheTargetRange)
{
    const struct { double in; int64_t out; } signedCases[] = {
        {notANumber, 0}, {inf, INT64_MAX}, {-inf, INT64_MIN}, {1e19, INT64_MAX}, {-1e19, INT64_MIN},
        {9223372036854775808.0, INT64_MAX}, {-9223372036854775808.0, INT64_MIN},
        {12.9, 12}, {-12.9, -12}, {0.0, 0}, {-0.0, 0},
    };
    for (const auto& c : signedCases)
        EXPECT_EQ(clampToInt64(c.in), c.out) << c.in;

    const struct { double in; uint64_t out; } unsignedCases[] = {
        {notANumber, 0}, {-1.0, 0}, {-inf, 0}, {inf, UINT64_MAX}, {1e20, UINT64_MAX}, {3.99, 3},
    };
    for (const auto& c : unsignedCases)
        EXPECT_EQ(clampToUInt64(c.in), c.out) << c.in;

    EXPECT_EQ(clampToInt(notANumber, 0, 39), 0);
    EXPECT_EQ(clampToInt(notANumber, 5, 39), 5);
    EXPECT_EQ(clampToInt(inf, 0, 39), 39);
    EXPECT_EQ(clampToInt(-3.0, 0, 39), 0);
    EXPECT_EQ(clampToInt(17.9, 0, 39), 17);
}
