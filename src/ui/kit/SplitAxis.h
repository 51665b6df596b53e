#pragma once

namespace qv {

// How a split divides its rectangle. `vertical` puts its children side by side, left to
// right, behind vertical dividers (a new pane goes to the right); `horizontal` stacks them
// top to bottom (a new pane goes below). The one definition: the pane model adds its raw
// values and JSON form on top of it.
enum class SplitAxis { vertical, horizontal };

} // namespace qv
