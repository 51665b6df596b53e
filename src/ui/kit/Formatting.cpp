#include "ui/kit/Formatting.h"

#include <cmath>
#include <iterator>

namespace qv {

QString compactCount(qint64 n)
{
    if (n < 1000)
        return QString::number(n);
    const double v = static_cast<double>(n) / 1000.0;
    if (v != std::round(v))
        return QString::asprintf("%.1fk", v);
    return QString::number(static_cast<qint64>(v)) + QLatin1Char('k');
}

QString byteCountText(qint64 bytes)
{
    if (bytes < 0)
        bytes = 0;
    if (bytes < 1000)
        return QString::number(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}};
    double value = static_cast<double>(bytes);
    for (size_t i = 0; i < std::size(units); ++i) {
        value /= 1000.0;
        const double scale = std::pow(10.0, units[i].decimals);
        const double rounded = std::round(value * scale) / scale;
        if (rounded < 1000.0 || i + 1 == std::size(units)) {
            QString text = QString::number(rounded, 'f', units[i].decimals);
            if (text.contains(u'.')) {
                while (text.endsWith(u'0'))
                    text.chop(1);
                if (text.endsWith(u'.'))
                    text.chop(1);
            }
            return text + u' ' + QLatin1String(units[i].name);
        }
    }
    Q_UNREACHABLE();
}

QString shortAge(const QDateTime& date, const QDateTime& now)
{
    // Integer division truncates toward zero, so 59.9 s is 59 and a future date is negative.
    const qint64 s = date.msecsTo(now) / 1000;
    if (s < 60)
        return QStringLiteral("now");
    if (s < 3600)
        return QString::number(s / 60) + QLatin1Char('m');
    if (s < 86400)
        return QString::number(s / 3600) + QLatin1Char('h');
    return QString::number(s / 86400) + QLatin1Char('d');
}

QString shortAge(const QDateTime& date)
{
    return shortAge(date, QDateTime::currentDateTimeUtc());
}

qint64 compactAgeLabelChangesInMs(const QDateTime& date, const QDateTime& now)
{
    constexpr qint64 minute = 60'000;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    const qint64 elapsed = date.msecsTo(now);
    // "now" (future dates included) lasts until a whole minute has gone by.
    if (elapsed < minute)
        return minute - elapsed;
    const qint64 unit = elapsed < hour ? minute : elapsed < day ? hour : day;
    const qint64 next = (elapsed / unit + 1) * unit;
    // Minutes run out at the hour and hours at the day, both multiples of the smaller unit.
    return next - elapsed;
}

QString relativeAgeLabel(const QDateTime& date, const QString& prefix, const QDateTime& now)
{
    const QString age = shortAge(date, now);
    if (age == QLatin1String("now"))
        return prefix + QStringLiteral(" just now");
    return prefix + QLatin1Char(' ') + age + QStringLiteral(" ago");
}

QString relativeAgeLabel(const QDateTime& date, const QString& prefix)
{
    return relativeAgeLabel(date, prefix, QDateTime::currentDateTimeUtc());
}

} // namespace qv
