#pragma once

#include "base/NumericClamp.h"

#include <QByteArray>

#include <cstdint>

namespace qv {

// Number forms of telemetry lines.
namespace PerfNumber {

// The shortest text that reads back as the same double; a whole value keeps one decimal
// place ("5.0"). Values below 0.0001 or from 2^53 up take an exponent ("1e-05"). Not-a-number and infinities are written "0.0", so a line stays JSON.
void appendDouble(QByteArray& out, double value);
QByteArray doubleText(double value);

// printf's "%.<decimals>f" with a point whatever the locale: "nan", "inf" and "-inf" for
// the values that have no digits. appendFixed writes those as zero instead, so a JSON line
// stays JSON.
QByteArray fixedText(double value, int decimals);
void appendFixed(QByteArray& out, double value, int decimals);

// Multiplies by 10^decimals, rounds half away from zero and divides again.
double rounded(double value, int decimals);

void appendInteger(QByteArray& out, int64_t value);
void appendUnsigned(QByteArray& out, uint64_t value);
// Truncated toward zero and written as an integer, through clampToInt64.
void appendWhole(QByteArray& out, double value);

} // namespace PerfNumber
} // namespace qv
