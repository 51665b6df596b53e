#pragma once

#include <QString>

#include <optional>

namespace qv {

// What a double click on a drag handle does, from the desktop's "action-double-click-titlebar"
// setting: exactly "minimize" minimises, exactly "none" does nothing, and any other value
// (another letter case included) or no answer zooms.
enum class TitlebarDoubleClick { zoom, minimize, none };

TitlebarDoubleClick titlebarDoubleClickAction(const std::optional<QString>& setting);

} // namespace qv
