#pragma once

#include <QEasingCurve>

namespace qv {

// A damped spring with the given response (seconds per undamped oscillation) and damping
// fraction: its exact step response at `seconds`, 0 at the start and settling on 1 (a
// damping fraction under 1 overshoots slightly). Being closed-form, an animation that follows
// it needs no per-frame integration.
double springStep(double response, double dampingFraction, double seconds);

// The spring as an easing curve over `DurationMs`, which should be long enough for it to
// settle. QEasingCurve takes a plain function, so each spring is an instantiation of its own.
template <int ResponseMs, int DampingPermille, int DurationMs>
QEasingCurve springEasing()
{
    QEasingCurve curve;
    curve.setCustomType([](qreal progress) -> qreal {
        return progress >= 1.0
            ? 1.0
            : springStep(ResponseMs / 1000.0, DampingPermille / 1000.0, progress * DurationMs / 1000.0);
    });
    return curve;
}

} // namespace qv
