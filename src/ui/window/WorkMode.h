#pragma once

#include <QString>

#include <array>
#include <optional>

namespace qv {

// The window's work mode. Declaration order is the order of the toggle's segments.
enum class WorkMode { agent, code, chat };

const std::array<WorkMode, 3>& allWorkModes();
QString rawValue(WorkMode mode);
// Exact and case-sensitive: any other text is no mode. The stored setting's own, more
// forgiving decoding lives with the content view's state.
std::optional<WorkMode> workModeFromRawValue(const QString& raw);
QString title(WorkMode mode);
// The toggle segment's tooltip.
QString help(WorkMode mode);
size_t qHash(WorkMode mode, size_t seed = 0);

} // namespace qv
