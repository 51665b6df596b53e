#include "ui/window/AnimationCurves.h"

#include "ui/window/Animations.h"

#include <QtQml/qqmlextensionplugin.h>

// The destination pane shows the Plugins, Prompts and Routines pages, so every binary that loads the
// window's views must have their modules; this unit is always linked with them.
Q_IMPORT_QML_PLUGIN(Qv_PluginsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PromptsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_AutomationPlugin)
// The agent area shows the agent screen.
Q_IMPORT_QML_PLUGIN(Qv_AgentPanePlugin)

namespace qv {

QEasingCurve AnimationCurves::appSpringEasing() { return Animations::appSpring().easing; }
int AnimationCurves::appSpringDuration() { return Animations::appSpring().durationMs; }
QEasingCurve AnimationCurves::workModeThumbEasing() { return Animations::workModeThumb().easing; }
int AnimationCurves::workModeThumbDuration() { return Animations::workModeThumb().durationMs; }
QEasingCurve AnimationCurves::workModeHoverEasing() { return Animations::workModeHover().easing; }
int AnimationCurves::workModeHoverDuration() { return Animations::workModeHover().durationMs; }

} // namespace qv
