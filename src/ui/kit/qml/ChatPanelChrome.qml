import QtQuick
import Qv.Kit

// The card of floating panels (select panels, the composer's pickers): a rounded opaque
// card with a thin border that grows out of the corner nearest its trigger while it
// appears. It draws no shadow (the overlay host does) and has no closing transition.
FocusScope {
    id: root

    property ThemePalette theme: Theme.palette
    property bool appeared: true
    // Grows from the top-leading corner (a panel below its trigger), else bottom-leading.
    property bool growsFromTop: true
    property bool reduceMotion: Theme.reduceMotion
    default property alias content: holder.data

    property real progress: appeared ? 1 : 0
    Behavior on progress {
        enabled: !root.reduceMotion
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    opacity: progress
    transform: Scale {
        origin.x: 0
        origin.y: root.growsFromTop ? 0 : root.height
        xScale: 0.96 + 0.04 * root.progress
        yScale: xScale
    }

    Rectangle {
        objectName: "chromeCard"
        anchors.fill: parent
        radius: 10
        antialiasing: true
        color: root.theme.isDark ? Qt.rgba(32 / 255, 32 / 255, 32 / 255, 1) : "white"
        border.width: 1
        border.color: root.theme.panelStroke
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
