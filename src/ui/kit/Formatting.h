#pragma once

#include <QDateTime>
#include <QString>

namespace qv {

// Small, unlocalised text for counts and ages shown in little space.

// 999 stays "999"; from 1000 on, thousands with a "k": "1k", "1.5k", "2.0k" for 1999 (not a
// whole thousand, so one decimal, rounded). There is no larger unit.
QString compactCount(qint64 n);

// The age of `date` at `now`: "now" under a minute (and for future dates), else whole
// minutes "5m", hours "3h" or days "45d", each truncated.
QString shortAge(const QDateTime& date, const QDateTime& now);
QString shortAge(const QDateTime& date);

// "<prefix> just now" or "<prefix> 5m ago".
QString relativeAgeLabel(const QDateTime& date, const QString& prefix, const QDateTime& now);
QString relativeAgeLabel(const QDateTime& date, const QString& prefix);

} // namespace qv
