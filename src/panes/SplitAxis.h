#pragma once

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace qv {

// How a split divides its rectangle. `vertical` puts its children side by side, left to
// right, behind vertical dividers; `horizontal` stacks them top to bottom. Stored as its
// raw value.
enum class SplitAxis { vertical, horizontal };

QString rawValue(SplitAxis axis);
std::optional<SplitAxis> splitAxisFromRawValue(const QString& raw);

inline QJsonValue toJSON(SplitAxis axis) { return rawValue(axis); }
Expected<SplitAxis, JSONDecodeError> splitAxisFromJSON(const QJsonValue& value);

size_t qHash(SplitAxis axis, size_t seed = 0);

} // namespace qv
