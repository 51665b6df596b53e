/*
 * Hashes a property value in line with its equality, mixing in the kind before the payload.
 */
#include "AnalyticsValue.h"

#include <QHashFunctions>

namespace qv {

size_t qHash(const AnalyticsValue& value, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(value.kind()));
    if (const QString* s = value.stringValue())
        return combine(seed, *s);
    if (const int64_t* i = value.intValue())
        return combine(seed, qint64(*i));
    // Neither text nor integer leaves the Boolean, so this pointer is not null.
    return combine(seed, *value.boolValue());
}

} // namespace qv
