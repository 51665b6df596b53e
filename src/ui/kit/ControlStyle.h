#pragma once

namespace qv {

// Names the controls' style before the first engine loads. The app's own controls import their
// style explicitly, but Qt's built-in dialogs pick theirs from the process-wide style, and left
// unset that is resolved while the QML loader thread reads imports, so one launch could draw
// the folder dialog in one style and the next in another.
void applyControlStyle();

} // namespace qv
