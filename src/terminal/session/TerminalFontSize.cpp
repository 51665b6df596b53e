#include "terminal/session/TerminalFontSize.h"

#include "base/Preferences.h"

#include <algorithm>
#include <cmath>

namespace qv {

double storedTerminalFontSize(const Preferences& preferences)
{
    const std::optional<double> stored = preferences.numberValue(QString::fromLatin1(kTerminalFontSizeKey));
    if (!stored || std::isnan(*stored))
        return 13;
    return std::clamp(*stored, 10.0, 22.0);
}

double storedTerminalFontSize()
{
    return storedTerminalFontSize(Preferences::standard());
}

} // namespace qv
