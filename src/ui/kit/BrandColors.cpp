#include "ui/kit/BrandColors.h"

#include <array>

namespace qv {

namespace {
QColor fraction(float r, float g, float b)
{
    return QColor::fromRgbF(r, g, b, 1.0f);
}
} // namespace

const QColor& brandAmber()
{
    static const QColor c = fraction(1.0f, 0.69f, 0.18f);
    return c;
}
const QColor& brandBlue()
{
    static const QColor c = fraction(0.36f, 0.56f, 1.0f);
    return c;
}
const QColor& brandDeepBlue()
{
    static const QColor c = fraction(0.11f, 0.31f, 0.85f);
    return c;
}
const QColor& brandIce()
{
    static const QColor c = fraction(0.86f, 0.92f, 1.0f);
    return c;
}
const QColor& brandSky()
{
    static const QColor c = fraction(0.22f, 0.74f, 0.97f);
    return c;
}

QList<BrandGradientStop> brandGradientStops(int cycles)
{
    const int n = cycles < 2 ? 1 : cycles;
    const std::array<BrandGradientStop, 5> base{{{brandDeepBlue(), 0.0},
                                                 {brandBlue(), 0.28},
                                                 {brandIce(), 0.5},
                                                 {brandSky(), 0.72},
                                                 {brandDeepBlue(), 1.0}}};
    QList<BrandGradientStop> stops;
    stops.reserve(1 + 4 * n);
    for (int i = 0; i < n; ++i) {
        for (size_t k = (i == 0 ? 0 : 1); k < base.size(); ++k)
            stops.append({base[k].color, (i + base[k].location) / n});
    }
    return stops;
}

} // namespace qv
