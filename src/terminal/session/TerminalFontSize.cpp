#include "terminal/session/TerminalFontSize.h"

#include "base/NumericClamp.h"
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

double steppedTerminalFontSize(double current, int step)
{
    return clampToInt(std::round(current + step), 10, 22);
}

double stepTerminalFontSize(int step, Preferences& preferences)
{
    const double size = steppedTerminalFontSize(storedTerminalFontSize(preferences), step);
    preferences.setNumber(QString::fromLatin1(kTerminalFontSizeKey), size);
    return size;
}

double stepTerminalFontSize(int step)
{
    return stepTerminalFontSize(step, Preferences::standard());
}

} // namespace qv
