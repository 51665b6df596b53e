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

QString paneRoomName(PaneRoom room)
{
    switch (room) {
    case PaneRoom::tight: return QStringLiteral("tight");
    case PaneRoom::cramped: return QStringLiteral("cramped");
    case PaneRoom::roomy: break;
    }
    return QStringLiteral("roomy");
}

} // namespace qv
