#include "SplitAxis.h"

#include <QHashFunctions>

namespace qv {

QString rawValue(SplitAxis axis)
{
    return axis == SplitAxis::vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
}

std::optional<SplitAxis> splitAxisFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("vertical"))
        return SplitAxis::vertical;
    if (raw == QLatin1String("horizontal"))
        return SplitAxis::horizontal;
    return std::nullopt;
}

Expected<SplitAxis, JSONDecodeError> splitAxisFromJSON(const QJsonValue& value)
{
    if (!value.isString())
        return unexpected(JSONDecodeError::because(QStringLiteral("expected a split axis string")));
    if (auto axis = splitAxisFromRawValue(value.toString()))
        return *axis;
    return unexpected(JSONDecodeError::because(QStringLiteral("unknown split axis \"%1\"").arg(value.toString())));
}

size_t qHash(SplitAxis axis, size_t seed) { return ::qHash(rawValue(axis), seed); }

} // namespace qv
