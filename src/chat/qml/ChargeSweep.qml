import QtQuick

// A light band that crosses the fill once each time `trigger` changes: it enters from the
// left, brightens to 38 % halfway and leaves invisible at the right end. Every committed
// step starts a fresh pass.
Item {
    id: root
    property int trigger: 0
    property real progress: 1
    readonly property real band: Math.max(16, Math.min(40, 0.35 * width))
    readonly property bool running: pass.running

    onTriggerChanged: pass.restart()

    NumberAnimation {
        id: pass
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: 500
        easing.type: Easing.InOutCubic
    }
    Rectangle {
        objectName: "sweepBand"
        x: (root.band + root.width) * root.progress - root.band
        width: root.band
        height: root.height
        radius: height / 2
        color: "white"
        opacity: Math.sin(Math.PI * root.progress) * 0.38
    }
}
