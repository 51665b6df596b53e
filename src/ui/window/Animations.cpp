#include "ui/window/Animations.h"

#include "ui/kit/SpringEasing.h"

#include <QPointF>

namespace qv::Animations {

namespace {
// A cubic Bézier from (0, 0) to (1, 1) through two control points.
QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}
} // namespace

const TimedCurve& appSpring()
{
    // The spring's envelope falls under a thousandth of its step after about 0.28 s.
    static const TimedCurve curve{springEasing<200, 850, 420>(), 420};
    return curve;
}

const TimedCurve& workModeThumb()
{
    static const TimedCurve curve{bezier({0.22, 1.0}, {0.36, 1.0}), 180};
    return curve;
}

const TimedCurve& workModeHover()
{
    // The standard ease-out: control points (0, 0) and (0.58, 1).
    static const TimedCurve curve{bezier({0.0, 0.0}, {0.58, 1.0}), 90};
    return curve;
}

} // namespace qv::Animations
