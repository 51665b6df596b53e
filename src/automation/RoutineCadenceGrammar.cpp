// The text grammar agents describe cadences in: every, at, weekdays and cron.

#include "RoutineCadence.h"

#include "base/TextTrim.h"

#include <QStringList>

#include <charconv>
#include <cmath>

namespace qv {

namespace {

const QString kNeedSchedule = QStringLiteral("Need a schedule: every=1h, or at=09:00, or cron like '0 9 * * 1-5'.");
const QString kTightest = QStringLiteral("The tightest schedule is every 15 minutes.");
const QString kCronShape =
    QStringLiteral("That cron is more than this scheduler runs. Use every=1h, at=09:00, or '0 9 * * 1-5'.");

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The text as plain ASCII bytes, or none when it holds anything else (other scripts'
// digits included): only ASCII forms are numbers here.
std::optional<QByteArray> asciiBytes(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        out.append(char(c.unicode()));
    }
    return out;
}

// A whole decimal number with an optional sign and nothing else; none when it does not
// fit 64 bits.
std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k) {
        if (!isAsciiDigit(text[k]))
            return std::nullopt;
    }
    const QByteArray bytes = *asciiBytes(text.mid(text[0] == QLatin1Char('+') ? 1 : 0));
    qint64 value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (error != std::errc() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

// A finite decimal number: optional sign, digits with an optional fraction, optional
// exponent. Infinities, NaN, hexadecimal and numbers beyond a double's range are none.
std::optional<double> parseNumber(QStringView text)
{
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < text.size() && isAsciiDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype mantissa = digits();
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    const QByteArray bytes = *asciiBytes(text.mid(text[0] == QLatin1Char('+') ? 1 : 0));
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The pieces between runs of the separators, empty ones dropped.
template <class Separates>
QList<QStringView> pieces(QStringView text, Separates isSeparator)
{
    QList<QStringView> out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool cut = i == text.size() || isSeparator(text[i]);
        if (cut && start >= 0) {
            out.append(text.mid(start, i - start));
            start = -1;
        } else if (!cut && start < 0) {
            start = i;
        }
    }
    return out;
}

RoutineWeekdays dayRange(qint64 from, qint64 to)
{
    RoutineWeekdays days;
    for (qint64 day = from; day <= to; ++day)
        days.insert(day);
    return days;
}

} // namespace

Expected<RoutineCadence, RoutineError> RoutineCadence::parse(const std::optional<QString>& every, const std::optional<QString>& at,
                                                             const std::optional<QString>& weekdays, const std::optional<QString>& cron)
{
    if (cron && !cron->trimmed().isEmpty())
        return parseCron(*cron);
    auto days = parseWeekdays(weekdays);
    if (!days)
        return unexpected(days.error());
    const std::optional<double> seconds = every ? parseInterval(*every) : std::nullopt;
    if (at) {
        if (const auto time = parseClockTime(*at)) {
            // A day or longer beside a clock time means "that time, daily": the time decides.
            if (!every || (seconds && *seconds >= 86399))
                return clock(time->hour, time->minute, days.value());
        }
    }
    if (!seconds)
        return unexpected(RoutineError::refused(kNeedSchedule));
    if (*seconds < minimumInterval)
        return unexpected(RoutineError::refused(QStringLiteral("The tightest schedule is every 15 minutes. ") + *every
                                                + QStringLiteral(" is too frequent.")));
    // Past this the summary and the next-run rule leave any range a person means.
    if (*seconds > maximumInterval)
        return unexpected(RoutineError::refused(QStringLiteral("The longest schedule is every 366 days. ") + *every
                                                + QStringLiteral(" is too long.")));
    if (days.value())
        return unexpected(RoutineError::refused(
            QStringLiteral("weekdays only apply to a clock time. Pass at=09:00 with weekdays, or drop weekdays.")));
    return interval(*seconds);
}

std::optional<double> RoutineCadence::parseInterval(QStringView every)
{
    const QString t = every.toString().trimmed().toLower();
    if (t == QLatin1String("hourly"))
        return 3600;
    if (t == QLatin1String("daily"))
        return 86400;
    if (t == QLatin1String("weekly"))
        return 604800;
    if (t.isEmpty())
        return std::nullopt;
    double unit = 0;
    switch (t.back().unicode()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 86400; break;
    default: {
        const auto whole = parseNumber(t);
        return whole && *whole > 0 ? whole : std::nullopt;
    }
    }
    const auto n = parseNumber(trimmedSpacesAndTabs(t.chopped(1)));
    if (!n)
        return std::nullopt;
    return *n * unit;
}

std::optional<RoutineCadence::ClockTime> RoutineCadence::parseClockTime(QStringView at)
{
    QString t = at.toString().trimmed().toLower();
    t.removeIf([](QChar c) { return isSpaceOrTab(c); });
    std::optional<qint64> offset;
    if (t.endsWith(QLatin1String("am")) || t.endsWith(QLatin1String("pm"))) {
        offset = t.endsWith(QLatin1String("pm")) ? 12 : 0;
        t.chop(2);
    }
    const QList<QStringView> parts = pieces(QStringView(t), [](QChar c) { return c == QLatin1Char(':'); });
    if (parts.isEmpty())
        return std::nullopt;
    const std::optional<qint64> hour = parseInteger(parts[0]);
    if (!hour)
        return std::nullopt;
    const qint64 minute = parts.size() == 1 ? 0 : parseInteger(parts[1]).value_or(0);
    if (minute < 0 || minute > 59)
        return std::nullopt;
    if (!offset)
        return *hour >= 0 && *hour <= 23 ? std::optional(ClockTime{*hour, minute}) : std::nullopt;
    if (*hour < 1 || *hour > 12)
        return std::nullopt;
    return ClockTime{*hour % 12 + *offset, minute};
}

Expected<std::optional<RoutineWeekdays>, RoutineError> RoutineCadence::parseWeekdays(const std::optional<QString>& weekdays)
{
    using Result = std::optional<RoutineWeekdays>;
    if (!weekdays)
        return Result();
    const QString t = weekdays->trimmed().toLower();
    if (t.isEmpty() || t == QLatin1String("daily") || t == QLatin1String("every day"))
        return Result();
    if (t == QLatin1String("weekdays") || t == QLatin1String("mon-fri"))
        return Result(RoutineWeekdays{2, 3, 4, 5, 6});
    if (t == QLatin1String("weekends") || t == QLatin1String("sat-sun"))
        return Result(RoutineWeekdays{1, 7});
    RoutineWeekdays days;
    for (const QStringView piece : pieces(QStringView(t), [](QChar c) { return c == QLatin1Char(',') || c.isSpace(); })) {
        const auto token = parseWeekdayToken(piece);
        if (!token)
            return unexpected(RoutineError::refused(QStringLiteral("Unknown weekday '") + piece.toString()
                                                    + QStringLiteral("'. Use mon-fri, weekends, or mon,wed,fri.")));
        days.insert(token->begin(), token->end());
    }
    return days.empty() ? Result() : Result(std::move(days));
}

std::optional<RoutineWeekdays> RoutineCadence::parseWeekdayToken(QStringView token)
{
    const qsizetype dash = token.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        const auto day = weekdayNumber(token);
        return day ? std::optional(RoutineWeekdays{*day}) : std::nullopt;
    }
    const auto from = weekdayNumber(token.left(dash));
    const auto to = weekdayNumber(token.mid(dash + 1));
    if (!from || !to || *to < *from)
        return std::nullopt;
    return dayRange(*from, *to);
}

std::optional<qint64> RoutineCadence::weekdayNumber(QStringView word)
{
    static const QList<std::pair<QLatin1String, qint64>> words{
        {QLatin1String("sun"), 1},      {QLatin1String("sunday"), 1},    {QLatin1String("mon"), 2},
        {QLatin1String("monday"), 2},   {QLatin1String("tue"), 3},       {QLatin1String("tues"), 3},
        {QLatin1String("tuesday"), 3},  {QLatin1String("wed"), 4},       {QLatin1String("wednesday"), 4},
        {QLatin1String("thu"), 5},      {QLatin1String("thur"), 5},      {QLatin1String("thurs"), 5},
        {QLatin1String("thursday"), 5}, {QLatin1String("fri"), 6},       {QLatin1String("friday"), 6},
        {QLatin1String("sat"), 7},      {QLatin1String("saturday"), 7},
    };
    const QString lowered = word.toString().toLower();
    for (const auto& [name, day] : words) {
        if (lowered == name)
            return day;
    }
    // Digits count as cron counts them: 0 and 7 are Sunday, 1 is Monday.
    const auto number = parseInteger(lowered);
    return number ? cronWeekday(*number) : std::nullopt;
}

Expected<RoutineCadence, RoutineError> RoutineCadence::parseCron(QStringView cron)
{
    const QString trimmed = cron.toString().trimmed();
    const QList<QStringView> fields = pieces(QStringView(trimmed), [](QChar c) { return c.isSpace(); });
    if (fields.size() != 5)
        return unexpected(RoutineError::refused(QStringLiteral("Cron needs five fields: minute hour day month weekday.")));
    const QStringView minuteField = fields[0], hourField = fields[1], weekdayField = fields[4];
    const QLatin1String any("*");
    if (fields[2] != any || fields[3] != any)
        return unexpected(RoutineError::refused(
            QStringLiteral("Day-of-month and month cron fields have to be *. Use at= and weekdays= for a clock.")));
    if (minuteField.startsWith(QLatin1String("*/")) && hourField == any && weekdayField == any) {
        const auto step = parseInteger(minuteField.mid(2));
        if (step && *step > 0) {
            // Checked before multiplying: a step this long cannot overflow, nor outrun the
            // longest interval the scheduler keeps.
            if (*step > qint64(maximumInterval) / 60)
                return unexpected(RoutineError::refused(kCronShape));
            const qint64 seconds = *step * 60;
            if (seconds < qint64(minimumInterval))
                return unexpected(RoutineError::refused(kTightest));
            return interval(double(seconds));
        }
    }
    if (minuteField == QLatin1String("0") && hourField == any && weekdayField == any)
        return interval(3600);
    const auto minute = parseInteger(minuteField);
    const auto hour = parseInteger(hourField);
    if (!minute || !hour || *minute < 0 || *minute > 59 || *hour < 0 || *hour > 23)
        return unexpected(RoutineError::refused(kCronShape));
    auto days = parseCronWeekdays(weekdayField);
    if (!days)
        return unexpected(days.error());
    return clock(*hour, *minute, days.value());
}

Expected<std::optional<RoutineWeekdays>, RoutineError> RoutineCadence::parseCronWeekdays(QStringView field)
{
    using Result = std::optional<RoutineWeekdays>;
    if (field == QLatin1String("*"))
        return Result();
    RoutineWeekdays days;
    for (const QStringView piece : pieces(field, [](QChar c) { return c == QLatin1Char(','); })) {
        const auto refuse = [&] {
            return unexpected(RoutineError::refused(QStringLiteral("Unknown cron weekday '") + piece.toString() + QStringLiteral("'.")));
        };
        const qsizetype dash = piece.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            const auto number = parseInteger(piece);
            const auto day = number ? cronWeekday(*number) : std::nullopt;
            if (!day)
                return refuse();
            days.insert(*day);
            continue;
        }
        // Ranges run in cron's own numbering, where 7 (Sunday) comes last, so '5-7' is
        // Friday to Sunday as cron reads it; a range that runs backwards is refused.
        const auto from = parseInteger(piece.left(dash));
        const auto to = parseInteger(piece.mid(dash + 1));
        if (!from || !to || !cronWeekday(*from) || !cronWeekday(*to) || *to < *from)
            return refuse();
        for (qint64 number = *from; number <= *to; ++number)
            days.insert(*cronWeekday(number));
    }
    return days.empty() ? Result() : Result(std::move(days));
}

std::optional<qint64> RoutineCadence::cronWeekday(qint64 number)
{
    if (number < 0 || number > 7)
        return std::nullopt;
    return number == 7 ? 1 : number + 1;
}

} // namespace qv
