#include "PerfNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qv {

namespace PerfNumber {

void appendDouble(QByteArray& out, double value)
{
    if (!std::isfinite(value)) {
        out.append("0.0", 3);
        return;
    }
    // Plain decimals from 0.0001 up to 2^53, where every measured value lies; the shortest
    // exponent form outside that range (still JSON numbers).
    char buf[400];
    const double magnitude = std::fabs(value);
    const bool plainRange = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto r = plainRange ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                              : std::to_chars(buf, buf + sizeof buf, value);
    const qsizetype n = r.ptr - buf;
    out.append(buf, n);
    bool plain = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (buf[i] == '.' || buf[i] == 'e') {
            plain = false;
            break;
        }
    }
    if (plain)
        out.append(".0", 2);
}

QByteArray doubleText(double value)
{
    QByteArray out;
    appendDouble(out, value);
    return out;
}

QByteArray fixedText(double value, int decimals)
{
    // Room for the largest double written out in full with its decimals.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return QByteArray(buf, r.ptr - buf);
}

void appendFixed(QByteArray& out, double value, int decimals)
{
    out.append(fixedText(std::isfinite(value) ? value : 0.0, decimals));
}

double rounded(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double scale = decimals >= 0 && decimals <= 8 ? powers[decimals] : std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Beyond 2^52 a double has no fractional digits left at this scale to round away.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0)
        return value;
    return std::round(scaled) / scale;
}

void appendInteger(QByteArray& out, int64_t value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr - buf);
}

void appendUnsigned(QByteArray& out, uint64_t value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr - buf);
}

void appendWhole(QByteArray& out, double value)
{
    appendInteger(out, clampToInt64(value));
}

} // namespace PerfNumber
} // namespace qv
