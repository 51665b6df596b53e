#pragma once

namespace qv::Perf {

// The start-up step that runs once the window system is up, on the main thread: with
// telemetry on and "QVONE_PERF_FRAMES" exactly "1", the first Qt Quick window to take the
// focus gets the frame probe. Later calls install nothing.
void startFrameProbe();

} // namespace qv::Perf
