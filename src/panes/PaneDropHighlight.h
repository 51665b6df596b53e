#pragma once

namespace qv {

// How a sidebar workspace drop slot is lit during a pane drag; no value means not lit.
enum class PaneDropHighlight { armed, active };

} // namespace qv
