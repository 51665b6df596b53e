#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace qv {

// Small, unlocalised text for counts and ages shown in little space.

// 999 stays "999"; from 1000 on, thousands with a "k": "1k", "1.5k", "2.0k" for 1999 (not a
// whole thousand, so one decimal, rounded). There is no larger unit.
QString compactCount(qint64 n);

// A file's size in decimal units, as a file browser shows it: "0 bytes", "1 byte",
// "999 bytes", then whole kilobytes "1 KB", megabytes with one decimal "2.1 MB", gigabytes
// and above with two "1.25 GB", trailing zeros dropped ("5 MB"). A value that rounds up to
// 1000 of a unit is written in the next one ("1 MB", not "1000 KB").
QString byteCountText(qint64 bytes);

// The age of `date` at `now`: "now" under a minute (and for future dates), else whole
// minutes "5m", hours "3h" or days "45d", each truncated.
QString shortAge(const QDateTime& date, const QDateTime& now);
QString shortAge(const QDateTime& date);

// The age label of chat rows, with that rule: a pure function of the date and the clock.
inline QString compactAgeLabel(const QDateTime& date, const QDateTime& now)
{
    return shortAge(date, now);
}
// How long from `now` until `compactAgeLabel(date, ...)` reads differently: at most a minute
// while it reads "now" or minutes, up to an hour or a day later. Owners that keep the label
// on screen wake then instead of polling.
qint64 compactAgeLabelChangesInMs(const QDateTime& date, const QDateTime& now);

// "<prefix> just now" or "<prefix> 5m ago".
QString relativeAgeLabel(const QDateTime& date, const QString& prefix, const QDateTime& now);
QString relativeAgeLabel(const QDateTime& date, const QString& prefix);

} // namespace qv
