#pragma once

#include <cstdint>

namespace qv {

// Converting a NaN, an infinity or an out-of-range double to an integer is undefined
// behaviour in C++, and measured values and numbers read back from disk can be any of
// those (a zero-length window, a sampler reading that went wrong, a damaged file). Every
// such conversion goes through these: NaN becomes 0 (or the end of the range nearest to
// it) and anything beyond the target range saturates at its nearest end.
int64_t clampToInt64(double value);
uint64_t clampToUInt64(double value);
int clampToInt(double value, int low, int high);

// a + b, or the end of the range it would pass (counts that add up reported figures).
int64_t saturatingAdd(int64_t a, int64_t b);
int64_t saturatingSubtract(int64_t a, int64_t b);

} // namespace qv
