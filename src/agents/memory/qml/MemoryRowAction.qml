import QtQuick
import Qv.Kit as Kit

// A small symbol button on a hovered memory entry.
Item {
    id: root
    property string icon
    property string help
    property bool destructive: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool hovering: area.containsMouse
    signal clicked()

    implicitWidth: 22
    implicitHeight: 22

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: root.hovering ? root.theme.chipFill : "transparent"
    }
    Kit.SymbolIcon {
        anchors.centerIn: parent
        width: 12
        height: 12
        name: root.icon
        color: root.hovering ? (root.destructive ? root.theme.statusFailed : root.theme.textPrimary) : root.theme.textSecondary
    }
    Kit.ClickablePointer {
        id: pointer
        clickable: true
        hovered: area.containsMouse
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: pointer.cursorShape
        onClicked: root.clicked()
    }
    Kit.HelpTip {
        text: root.help
        theme: root.theme
        shown: root.hovering
    }
    Accessible.role: Accessible.Button
    Accessible.name: root.help
}
