#pragma once

#include "app/store/JSONDecodeError.h"
#include "ui/kit/SplitAxis.h"
#include "base/Expected.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace qv {

// The raw values and JSON form of a split's axis; the enum itself is the kit's, so menus
// and the pane model speak of one type.

QString rawValue(SplitAxis axis);
std::optional<SplitAxis> splitAxisFromRawValue(const QString& raw);

inline QJsonValue toJSON(SplitAxis axis) { return rawValue(axis); }
Expected<SplitAxis, JSONDecodeError> splitAxisFromJSON(const QJsonValue& value);

size_t qHash(SplitAxis axis, size_t seed = 0);

} // namespace qv
