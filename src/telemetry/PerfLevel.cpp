#include "PerfLevel.h"

#include "app/AppFlavor.h"

#include <cstdlib>

namespace qv::Perf {

namespace {

// A decimal integer with at most one sign, inside the signed 64-bit range.
std::optional<int64_t> decimalInteger(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    bool ok = false;
    // QString::toLongLong takes no "+" sign; the digits alone decide the range.
    const QString digits = text.mid(i);
    const bool negative = text[0] == u'-';
    if (negative) {
        const qlonglong v = (QLatin1Char('-') + digits).toLongLong(&ok);
        return ok ? std::optional<int64_t>(v) : std::nullopt;
    }
    const qlonglong v = digits.toLongLong(&ok);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

} // namespace

Level parseLevel(const std::optional<QString>& text, bool nonStandardFlavor, bool defaultOn)
{
    const Level fallback = (nonStandardFlavor && defaultOn) ? 1 : 0;
    if (!text)
        return fallback;
    if (const auto n = decimalInteger(*text))
        return *n > 1 ? 2 : (*n == 1 ? 1 : 0);
    const QString word = text->toLower();
    for (const char* w : {"1", "true", "yes", "on"})
        if (word == QLatin1String(w))
            return 1;
    for (const char* w : {"2", "verbose", "all"})
        if (word == QLatin1String(w))
            return 2;
    for (const char* w : {"0", "false", "no", "off"})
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
