#pragma once

namespace qv {

// Where focus moves to from a pane.
enum class PaneDirection { left, right, up, down };

} // namespace qv
