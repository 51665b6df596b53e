#pragma once

namespace qv {

// The palette colour of a tab row's status dot, named after the palette field it takes.
enum class TabRowDot { statusIdle, statusRunning, statusFailed, warning };

} // namespace qv
