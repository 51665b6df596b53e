#pragma once

#include <QDateTime>
#include <QString>

namespace qv {

// The age shown on a chat row: "now" under a minute (future times too), then whole minutes
// "59m", hours "23h" and days "45d", each truncated. The rule is the kit's short age, so a
// chat row and a skill row never disagree about the same moment.
QString compactAgeLabel(const QDateTime& date, const QDateTime& now);
QString compactAgeLabel(const QDateTime& date);

} // namespace qv
