#pragma once

#include <QByteArray>

#include <cstdint>

namespace qv {

// Converting a NaN, an infinity or an out-of-range double to an integer is undefined
// behaviour in C++, and measured values can be any of those (a zero-length window, a
// sampler reading that went wrong). Every such conversion in telemetry goes through these:
// NaN becomes 0 and anything beyond the target range saturates at its nearest end.
int64_t clampToInt64(double value);
uint64_t clampToUInt64(double value);
int clampToInt(double value, int low, int high);

// Number forms of telemetry lines.
namespace PerfNumber {

// The shortest text that reads back as the same double; a whole value keeps one decimal
// place ("5.0"). Values below 0.0001 or from 2^53 up take an exponent ("1e-05"). Not-a-number and infinities are written "0.0", so a line stays JSON.
void appendDouble(QByteArray& out, double value);
QByteArray doubleText(double value);

// Multiplies by 10^decimals, rounds half away from zero and divides again.
double rounded(double value, int decimals);

void appendInteger(QByteArray& out, int64_t value);
void appendUnsigned(QByteArray& out, uint64_t value);
// Truncated toward zero and written as an integer, through clampToInt64.
void appendWhole(QByteArray& out, double value);

} // namespace PerfNumber
} // namespace qv
