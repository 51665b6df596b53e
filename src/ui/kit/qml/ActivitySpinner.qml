import QtQuick
import Qv.Kit

// A small indeterminate spinner: eight dots fading round a circle, still when the desktop
// asks for no motion.
Item {
    id: root

    property color color: Theme.palette.textSecondary
    property real dotSize: 3
    property bool running: visible

    implicitWidth: 18
    implicitHeight: 18

    Repeater {
        model: 8
        delegate: Rectangle {
            required property int index
            readonly property real orbit: (Math.min(root.width, root.height) - root.dotSize) / 2
            width: root.dotSize
            height: root.dotSize
            radius: root.dotSize / 2
            antialiasing: true
            color: root.color
            opacity: 0.25 + 0.75 * index / 7
            x: root.width / 2 - root.dotSize / 2 + orbit * Math.cos(index * Math.PI / 4)
            y: root.height / 2 - root.dotSize / 2 + orbit * Math.sin(index * Math.PI / 4)
        }
    }
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: root.running && !Theme.reduceMotion
    }
}
