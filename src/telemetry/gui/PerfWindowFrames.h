#pragma once

#include <memory>

class QQuickWindow;

namespace qv {

class PerfFrameProbe;
class PerfSampler;

// The frame probe of a Qt Quick window, and the switching of the one probe the sampler holds.
// Main thread; nothing happens while the telemetry level is off.
namespace PerfWindowFrames {

// A probe stamped with the steady clock at each frame the window swaps, whose nominal frame
// duration follows the refresh rate of the window's screen (1/60 s when the screen gives none).
std::shared_ptr<PerfFrameProbe> makeProbe(QQuickWindow& window);

// Enabled: keeps a probe already held (whatever window it watches), else starts one for
// `window`, the focused window or the first window, in that order. Disabled: drops the held
// probe and disconnects it from its window.
void setFrameProbe(bool enabled, QQuickWindow* window = nullptr);
void setFrameProbe(PerfSampler& sampler, bool enabled, QQuickWindow* window);

// Starts a probe for `window` unless one is held.
void ensureFrameProbe(QQuickWindow& window);

} // namespace PerfWindowFrames

} // namespace qv
