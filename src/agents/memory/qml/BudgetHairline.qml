import QtQuick
import Qv.Kit as Kit

// How much of its cap a memory file uses: a capsule track with the used part filled from the
// leading edge, never thinner than a 2-point sliver and never past the track.
Item {
    id: root
    property real fill: 2
    property color tint: theme.textFaint
    property string value
    property Kit.ThemePalette theme: Kit.Theme.palette

    implicitHeight: 3

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.theme.separator
    }
    Rectangle {
        objectName: "hairlineFill"
        width: Math.min(root.width, root.fill)
        height: parent.height
        radius: height / 2
        color: root.tint
    }

    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Memory budget used"
    Accessible.description: root.value
}
