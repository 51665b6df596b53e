#pragma once

#include <QEasingCurve>

namespace qv {

// An animation's curve and its length.
struct TimedCurve {
    QEasingCurve easing;
    int durationMs = 0;
};

// The window's shared animations. Each is made once per process, on first use (thread-safe),
// and every view that animates with it reads the same one.
namespace Animations {

// The selection animation of the window (route, selection, overlay and sidebar changes): a
// spring with response 0.2 s and damping fraction 0.85, long enough to settle.
const TimedCurve& appSpring();
// The work-mode switch and the toggle's thumb: the Bézier (0.22, 1) (0.36, 1) over 0.18 s.
const TimedCurve& workModeThumb();
// Hover and press feedback of the work-mode toggle: an ease-out of 0.09 s.
const TimedCurve& workModeHover();

} // namespace Animations

} // namespace qv
