/*
 * Turns an environment value into a telemetry level. The text is tried as a decimal integer, then
 * as one of a few words, and otherwise a fallback applies. The process-wide read uses the same
 * parser with its default off, so an unset variable gives level 0 whatever the flavour.
 */
#include "PerfLevel.h"

#include "base/AppFlavor.h"

#include <cstdlib>

namespace qv::Perf {

namespace {

// A decimal integer with at most one sign, inside the signed 64-bit range.
std::optional<int64_t> decimalInteger(const QString& text)
{
    const bool plus = text.startsWith(u'+');
    const qsizetype digitsFrom = plus || text.startsWith(u'-') ? 1 : 0;
    // An empty text or a lone sign has no digits to read.
    if (text.size() == digitsFrom)
        return std::nullopt;
    // toLongLong would skip surrounding white space, so checking the characters here makes " 2" no
    // number at all.
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    // QString::toLongLong takes no "+" sign; with the sign gone the digits decide the range.
    bool ok = false;
    const qlonglong v = (plus ? text.mid(1) : text).toLongLong(&ok);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

} // namespace

Level parseLevel(const std::optional<QString>& text, bool nonStandardFlavor, bool defaultOn)
{
    const Level fallback = (nonStandardFlavor && defaultOn) ? 1 : 0;
    if (!text)
        return fallback;
    // 5 gives 2, 1 gives 1 and -3 gives 0. An integer beyond 64 bits yields no value here, matches
    // no word and ends at the fallback.
    if (const auto n = decimalInteger(*text))
        return *n > 1 ? 2 : (*n == 1 ? 1 : 0);
    const QString word = text->toLower();
    for (const char* w : {"true", "yes", "on"})
        if (word == QLatin1String(w))
            return 1;
    for (const char* w : {"verbose", "all"})
        if (word == QLatin1String(w))
            return 2;
    for (const char* w : {"false", "no", "off"})
        if (word == QLatin1String(w))
            return 0;
    return fallback;
}

namespace detail {

Level readLevel()
{
    std::optional<QString> text;
    if (const char* raw = std::getenv("QVONE_PERF"))
        text = QString::fromLocal8Bit(raw);
    return parseLevel(text, AppFlavor::current() != AppFlavor::standard, false);
}

} // namespace detail
} // namespace qv::Perf
