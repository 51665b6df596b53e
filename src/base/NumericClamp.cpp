#include "NumericClamp.h"

#include <cmath>
#include <limits>

namespace qv {

int64_t clampToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; every double below it converts safely.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<int64_t>::max();
    if (value < -limit)
        return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

uint64_t clampToUInt64(double value)
{
    if (std::isnan(value) || value <= 0)
        return 0;
    constexpr double limit = 18446744073709551616.0; // 2^64
    if (value >= limit)
        return std::numeric_limits<uint64_t>::max();
    return uint64_t(value);
}

int clampToInt(double value, int low, int high)
{
    if (std::isnan(value))
        return low > 0 ? low : (high < 0 ? high : 0);
    if (value <= double(low))
        return low;
    if (value >= double(high))
        return high;
    return int(value);
}

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

int64_t saturatingSubtract(int64_t a, int64_t b)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return difference;
}

} // namespace qv
