#include "ui/window/AnimationCurves.h"

#include "ui/window/Animations.h"

namespace qv {

QEasingCurve AnimationCurves::appSpringEasing() { return Animations::appSpring().easing; }
int AnimationCurves::appSpringDuration() { return Animations::appSpring().durationMs; }
QEasingCurve AnimationCurves::workModeThumbEasing() { return Animations::workModeThumb().easing; }
int AnimationCurves::workModeThumbDuration() { return Animations::workModeThumb().durationMs; }
QEasingCurve AnimationCurves::workModeHoverEasing() { return Animations::workModeHover().easing; }
int AnimationCurves::workModeHoverDuration() { return Animations::workModeHover().durationMs; }

} // namespace qv
