import QtQuick
import Qv.Kit
import Qv.Chat

// A dot that blinks in steps, not in a smooth fade: its opacity follows the clock and its
// delay alone, so dots started at different moments still step together.
Rectangle {
    id: root
    required property TranscriptClock clock
    property real delay: 0
    property real size: 4

    width: size
    height: size
    radius: size / 2
    // Hidden, it holds still: a step of a dot no one sees would still cost the window a frame.
    opacity: clock && visible ? ChatRowText.pulseOpacity(clock.now, delay) : 1
}
