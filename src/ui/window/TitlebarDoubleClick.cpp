/*
 * Maps the desktop's double-click setting to an action; an empty optional equals neither name and
 * falls through to zoom.
 */
#include "ui/window/TitlebarDoubleClick.h"

namespace qv {

TitlebarDoubleClick titlebarDoubleClickAction(const std::optional<QString>& setting)
{
    if (setting == QLatin1String("minimize"))
        return TitlebarDoubleClick::minimize;
    if (setting == QLatin1String("none"))
        return TitlebarDoubleClick::none;
    return TitlebarDoubleClick::zoom;
}

} // namespace qv
