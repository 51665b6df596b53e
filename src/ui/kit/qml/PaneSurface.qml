import QtQuick
import Qv.Kit

// The rounded, outlined card a pane draws on. Switched off, the content is shown as it is,
// with nothing behind, over or around it.
Item {
    id: root
    property bool surfaceEnabled: true
    property ThemePalette theme: Theme.palette
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Rectangle {
        objectName: "paneSurfaceFill"
        anchors.fill: parent
        visible: root.surfaceEnabled
        radius: 14
        color: root.theme.paneSurfaceFill
        antialiasing: true
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        objectName: "paneSurfaceStroke"
        anchors.fill: parent
        visible: root.surfaceEnabled
        radius: 14
        color: "transparent"
        border.color: root.theme.panelStroke
        border.width: 1
        antialiasing: true
    }
}
