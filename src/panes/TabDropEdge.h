#pragma once

namespace qv {

// Where a dragged tab lands next to its target: directly before it or directly after it.
enum class TabDropEdge { above, below };

} // namespace qv
