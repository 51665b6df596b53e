#pragma once

namespace qv {

// The direction of a pane split: `vertical` puts the new pane to the right (a vertical
// divider), `horizontal` puts it below.
enum class SplitAxis { horizontal, vertical };

} // namespace qv
