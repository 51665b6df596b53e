import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas

// Shown over a terminal while files are dragged over it. Draws only: the drop itself goes
// to the terminal's own drop target beneath it.
Item {
    id: root
    objectName: "fileDropHighlight"
    property Kit.ThemePalette theme: Kit.Theme.palette

    enabled: false

    Rectangle {
        anchors.fill: parent
        radius: 10
        antialiasing: true
        color: Qt.alpha(root.theme.accent, 0.1)
        border.width: 2
        border.color: root.theme.accent
    }
    Rectangle {
        objectName: "dropCapsule"
        anchors.centerIn: parent
        width: row.implicitWidth + 20
        height: row.implicitHeight + 12
        radius: height / 2
        antialiasing: true
        color: Qt.rgba(0, 0, 0, 0.72)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Kit.SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 12; height: 12
                name: "doc.on.clipboard"
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Drop to insert path"
                color: "white"
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
                font.weight: Font.DemiBold
            }
        }
    }
}
