#include "PaneRoom.h"

#include <cmath>

namespace qv {

PaneRoom paneRoomForWidth(double width)
{
    if (!std::isfinite(width) || width <= 0 || width >= 340)
        return PaneRoom::roomy;
    if (width >= 260)
        return PaneRoom::tight;
    return PaneRoom::cramped;
}

} // namespace qv
