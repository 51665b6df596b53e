#include "RoutineCadence.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"
#include "base/NumericClamp.h"

#include <QTimeZone>

#include <cmath>

namespace qv {

namespace {

const RoutineWeekdays kEveryDay{1, 2, 3, 4, 5, 6, 7};

// A clock's weekdays as computations read them: an empty set is every day, like none.
const RoutineWeekdays& effectiveWeekdays(const std::optional<RoutineWeekdays>& weekdays)
{
    return weekdays && !weekdays->empty() ? *weekdays : kEveryDay;
}

qint64 latestMSecs()
{
    return RoutineCadence::latestInstant().toMSecsSinceEpoch();
}

QDateTime instantAt(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(std::min(msecs, latestMSecs()), Qt::UTC);
}

// reference + seconds, stopping at the last instant anything is scheduled for.
QDateTime addSecondsClamped(const QDateTime& reference, double seconds)
{
    const qint64 start = reference.toMSecsSinceEpoch();
    const double room = double(latestMSecs() - start) / 1000.0;
    if (!(seconds < room))
        return instantAt(latestMSecs());
    return instantAt(start + std::llround(seconds * 1000.0));
}

// The instant of a wall-clock time in the zone. A time the zone repeats (clocks going back)
// is its earlier instant; a time the zone skips (clocks going forward) is read with the
// offset in force before the skip, which lands as far past the skip as the time lay into it
// (02:30 on a night that jumps from 02:00 to 03:00 is 03:30).
QDateTime resolveWallTime(QDate date, QTime time, const QTimeZone& zone)
{
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    // Every offset in use lies within 15 hours of UTC, so every instant that can read as
    // this wall time lies in this window, and the offsets in force there are all candidates.
    constexpr qint64 window = 15LL * 3600 * 1000;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(wall - window, Qt::UTC);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(wall + window, Qt::UTC);
    QList<int> offsets{zone.offsetFromUtc(from)};
    if (zone.hasTransitions()) {
        for (const QTimeZone::OffsetData& transition : zone.transitions(from, to))
            offsets.append(transition.offsetFromUtc);
    }
    std::optional<qint64> earliest;
    qint64 skipped = std::numeric_limits<qint64>::min();
    for (const int offset : offsets) {
        const qint64 candidate = wall - qint64(offset) * 1000;
        skipped = std::max(skipped, candidate);
        if (zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(candidate, Qt::UTC)) == offset)
            earliest = earliest ? std::min(*earliest, candidate) : candidate;
    }
    return QDateTime::fromMSecsSinceEpoch(earliest.value_or(skipped), Qt::UTC);
}

int calendarWeekday(QDate date)
{
    // Qt counts Monday = 1 ... Sunday = 7.
    return date.dayOfWeek() % 7 + 1;
}

} // namespace

QString rawValue(RoutineCadence::Kind kind)
{
    return kind == RoutineCadence::Kind::interval ? QStringLiteral("interval") : QStringLiteral("clock");
}

RoutineCadence RoutineCadence::interval(double seconds)
{
    RoutineCadence cadence;
    cadence.m_value = seconds;
    return cadence;
}

RoutineCadence RoutineCadence::clock(qint64 hour, qint64 minute, std::optional<RoutineWeekdays> weekdays)
{
    RoutineCadence cadence;
    cadence.m_value = Clock{hour, minute, std::move(weekdays)};
    return cadence;
}

QDateTime RoutineCadence::latestInstant()
{
    return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
}

QString RoutineCadence::summary() const
{
    if (isInterval()) {
        const double s = seconds();
        return std::isfinite(s) ? QStringLiteral("every ") + intervalText(s) : intervalText(s);
    }
    const Clock& c = clockValue();
    const QString time = QStringLiteral("%1:%2").arg(c.hour).arg(c.minute, 2, 10, QLatin1Char('0'));
    const RoutineWeekdays& days = effectiveWeekdays(c.weekdays);
    if (days == kEveryDay)
        return QStringLiteral("every day at ") + time;
    return weekdayText(days) + QStringLiteral(" at ") + time;
}

QString RoutineCadence::intervalText(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("unreadable interval");
    const qint64 s = clampToInt64(std::round(seconds));
    if (s % 86400 == 0)
        return s >= 86400 && s < 172800 ? QStringLiteral("day") : QStringLiteral("%1 days").arg(s / 86400);
    if (s % 3600 == 0)
        return s >= 3600 && s < 7200 ? QStringLiteral("hour") : QStringLiteral("%1 hours").arg(s / 3600);
    if (s < 120)
        return QStringLiteral("minute");
    return QStringLiteral("%1 minutes").arg(s / 60);
}

QString RoutineCadence::weekdayText(const RoutineWeekdays& weekdays)
{
    if (weekdays == RoutineWeekdays{2, 3, 4, 5, 6})
        return QStringLiteral("weekdays");
    if (weekdays == RoutineWeekdays{1, 7})
        return QStringLiteral("weekends");
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    QStringList parts;
    for (const qint64 day : {2, 3, 4, 5, 6, 7, 1}) {
        if (weekdays.count(day))
            parts.append(QLatin1String(names[day - 1]));
    }
    return parts.join(QStringLiteral(", "));
}

QTimeZone routineTimeZone()
{
    return QTimeZone::systemTimeZone();
}

QDateTime RoutineCadence::nextRun(const QDateTime& reference, const QTimeZone& givenZone) const
{
    if (isInterval()) {
        const double s = seconds();
        return addSecondsClamped(reference, std::isnan(s) ? minimumInterval : std::max(s, minimumInterval));
    }
    const Clock& c = clockValue();
    if (c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59)
        return addSecondsClamped(reference, 86400);
    const QTimeZone zone = givenZone.isValid() ? givenZone : QTimeZone(0);
    const RoutineWeekdays& days = effectiveWeekdays(c.weekdays);
    const QTime time(int(c.hour), int(c.minute));
    const QDate first = reference.toTimeZone(zone).date();
    for (int d = 0; d <= 7; ++d) {
        const QDate date = first.addDays(d);
        if (!date.isValid() || !days.count(calendarWeekday(date)))
            continue;
        const QDateTime candidate = resolveWallTime(date, time, zone);
        if (candidate > reference)
            return instantAt(candidate.toMSecsSinceEpoch());
    }
    return addSecondsClamped(reference, 86400);
}

Expected<RoutineCadence, JSONDecodeError> RoutineCadence::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    const QString kind = r.required<QString>(u"kind");
    if (r.hasFailed())
        return r.result(RoutineCadence());
    if (kind == rawValue(Kind::interval))
        return r.result(interval(r.required<double>(u"seconds")));
    if (kind != rawValue(Kind::clock)) {
        r.fail(u"kind", QStringLiteral("expected \"interval\" or \"clock\", found \"%1\"").arg(kind));
        return r.result(RoutineCadence());
    }
    std::optional<RoutineWeekdays> weekdays;
    if (const auto stored = r.optional<QList<qint64>>(u"weekdays"))
        weekdays = RoutineWeekdays(stored->begin(), stored->end());
    const qint64 hour = r.required<qint64>(u"hour");
    const qint64 minute = r.required<qint64>(u"minute");
    return r.result(clock(hour, minute, std::move(weekdays)));
}

QJsonValue RoutineCadence::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"kind", rawValue(kind()));
    if (isInterval()) {
        w.set(u"seconds", seconds());
        return w;
    }
    const Clock& c = clockValue();
    w.set(u"hour", c.hour);
    w.set(u"minute", c.minute);
    if (c.weekdays)
        w.set(u"weekdays", QList<qint64>(c.weekdays->begin(), c.weekdays->end()));
    return w;
}

} // namespace qv
