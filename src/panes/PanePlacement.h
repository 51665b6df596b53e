#pragma once

#include "PaneRect.h"

namespace qv {

// Where and how the pane canvas shows one pane at one evaluation; the frame is in the
// canvas's own coordinates, origin at its top-left corner.
struct PanePlacement {
    bool isVisible = false;
    bool isFocused = false;
    bool isFullscreen = false;
    PaneRect frame;

    bool operator==(const PanePlacement&) const = default;
};

} // namespace qv
