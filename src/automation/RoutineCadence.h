#pragma once

#include "app/store/JSONDecodeError.h"
#include "automation/RoutineError.h"
#include "base/Expected.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>
#include <set>
#include <variant>

class QTimeZone;

namespace qv {

// Weekday numbers as the calendar counts them: 1 = Sunday, 2 = Monday, ... 7 = Saturday.
using RoutineWeekdays = std::set<qint64>;

// When a routine runs: every so many seconds, or at a wall-clock time on some weekdays.
// A plain value; equality is memberwise, so a clock with an empty weekday set differs from
// one with none, although every computation reads both as every day.
class RoutineCadence {
public:
    enum class Kind { interval, clock };

    struct Clock {
        qint64 hour = 0;
        qint64 minute = 0;
        std::optional<RoutineWeekdays> weekdays; // none: every day
        bool operator==(const Clock&) const = default;
    };

    // The shortest interval anything here schedules: 15 minutes.
    static constexpr double minimumInterval = 900;
    // The longest interval the grammar accepts: 366 days.
    static constexpr double maximumInterval = 366.0 * 86400;

    RoutineCadence() = default;
    static RoutineCadence interval(double seconds);
    static RoutineCadence clock(qint64 hour, qint64 minute, std::optional<RoutineWeekdays> weekdays = std::nullopt);

    Kind kind() const { return m_value.index() == 0 ? Kind::interval : Kind::clock; }
    bool isInterval() const { return kind() == Kind::interval; }
    // Only for an interval / only for a clock.
    double seconds() const { return std::get<double>(m_value); }
    const Clock& clockValue() const { return std::get<Clock>(m_value); }

    // "every 15 minutes", "weekdays at 9:00", "Mon, Wed, Fri at 7:30", "every day at 0:30".
    QString summary() const;
    // "15 minutes", "hour", "2 hours", "day", "3 days"; "unreadable interval" for a
    // non-finite number, which only a damaged file can hold.
    static QString intervalText(double seconds);
    // "weekdays", "weekends" or "Mon, Wed, Fri" (Monday first, Sunday last); numbers
    // outside 1-7 are left out.
    static QString weekdayText(const RoutineWeekdays& weekdays);

    // The next due instant strictly after `reference`, in UTC. An interval runs
    // max(seconds, 15 minutes) later (NaN counts as 15 minutes); a clock at its wall time in
    // `zone` on the first matching day of the next eight, else one day later. A wall time
    // that the zone skips runs later by the length of the skip; one it repeats runs at the
    // earlier instant. Nothing runs after 9999-12-31T23:59:59Z.
    QDateTime nextRun(const QDateTime& reference, const QTimeZone& zone) const;
    static QDateTime latestInstant();

    // The grammar agents describe cadences in. Pure and locale-free: only ASCII digits
    // count, and a number must be a plain decimal (no "inf", "nan" or hexadecimal).
    static Expected<RoutineCadence, RoutineError> parse(const std::optional<QString>& every, const std::optional<QString>& at,
                                                        const std::optional<QString>& weekdays, const std::optional<QString>& cron);
    // '1h', '90m', '1.5h', '3600', 'hourly', 'daily', 'weekly' -> seconds; none when unreadable.
    static std::optional<double> parseInterval(QStringView every);
    struct ClockTime {
        qint64 hour = 0;
        qint64 minute = 0;
        bool operator==(const ClockTime&) const = default;
    };
    // '09:00', '9', '9:30pm', '12am' -> hour and minute; none when unreadable.
    static std::optional<ClockTime> parseClockTime(QStringView at);
    // 'mon-fri', 'weekends', 'mon,wed fri', '1-5' -> a set; none for every day.
    static Expected<std::optional<RoutineWeekdays>, RoutineError> parseWeekdays(const std::optional<QString>& weekdays);
    static std::optional<RoutineWeekdays> parseWeekdayToken(QStringView token);
    static std::optional<qint64> weekdayNumber(QStringView word);
    // Three shapes: '*/N * * * *', '0 * * * *' and 'M H * * W'.
    static Expected<RoutineCadence, RoutineError> parseCron(QStringView cron);
    static Expected<std::optional<RoutineWeekdays>, RoutineError> parseCronWeekdays(QStringView field);
    // Cron's weekday number (0 and 7 = Sunday) as the calendar's; none outside 0-7.
    static std::optional<qint64> cronWeekday(qint64 number);

    // The stored form: {"kind": "interval", "seconds": s} or {"kind": "clock", "hour": h,
    // "minute": m, "weekdays": [...]}, weekdays only when a set is present. Reading checks
    // types, not ranges; hour and minute must be integral.
    static Expected<RoutineCadence, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;

    bool operator==(const RoutineCadence&) const = default;

private:
    std::variant<double, Clock> m_value{minimumInterval};
};

QString rawValue(RoutineCadence::Kind kind);

// The zone every clock time of a routine is read in, for the form, the page, the agents'
// tool and the scheduler alike: the system's, read afresh on every call, so a change of the
// computer's zone is followed without a restart.
QTimeZone routineTimeZone();

} // namespace qv
