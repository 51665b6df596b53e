#include "CompactAgeLabel.h"

#include "Formatting.h"

namespace qv {

QString compactAgeLabel(const QDateTime& date, const QDateTime& now)
{
    return shortAge(date, now);
}

QString compactAgeLabel(const QDateTime& date)
{
    return shortAge(date);
}

} // namespace qv
