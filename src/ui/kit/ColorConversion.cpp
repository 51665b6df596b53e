#include "ui/kit/ColorConversion.h"

#include <algorithm>

namespace qv {

QColor adjustBrightness(const QColor& color, double delta)
{
    const QColor rgb = color.toRgb();
    auto shift = [delta](float c) { return static_cast<float>(std::clamp(c + delta, 0.0, 1.0)); };
    return QColor::fromRgbF(shift(rgb.redF()), shift(rgb.greenF()), shift(rgb.blueF()), rgb.alphaF());
}

} // namespace qv
