#pragma once

#include <QColor>
#include <QList>

namespace qv {

// The fixed brand colours of decorative elements (title bar, autopilot control, splash).
// Their components are fractions, not whole bytes.
const QColor& brandAmber();
const QColor& brandBlue();
const QColor& brandDeepBlue();
const QColor& brandIce();
const QColor& brandSky();

struct BrandGradientStop {
    QColor color;
    double location = 0;
};

// The brand gradient (deep blue, blue, ice, sky, deep blue) repeated `cycles` times over
// 0...1; fewer than two cycles means one. Consecutive cycles share their joining stop, so
// the result has 1 + 4 * cycles stops in ascending order.
QList<BrandGradientStop> brandGradientStops(int cycles);

} // namespace qv
