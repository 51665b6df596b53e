import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas

// The strip along the bottom of a terminal whose process has ended: its status and a
// Restart button. Takes no room and no pointer while the process runs.
Rectangle {
    id: root
    objectName: "sessionStatusOverlay"
    property TerminalPaneModel model
    property Kit.ThemePalette theme: Kit.Theme.palette

    visible: root.model !== null && !root.model.isRunning
    implicitHeight: Math.max(restart.implicitHeight, label.implicitHeight) + 16
    color: Qt.alpha(root.theme.background, 0.94)

    Rectangle {
        objectName: "exitDot"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 6; height: 6; radius: 3
        antialiasing: true
        color: root.model ? root.model.exitColor : "transparent"
    }
    Text {
        id: label
        objectName: "exitText"
        x: 12 + 6 + 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, restart.x - 10 - x)
        text: root.model ? root.model.exitText : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: root.theme.textPrimary
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(11)
        font.weight: Font.DemiBold
    }
    Kit.ActionButton {
        id: restart
        objectName: "restartButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        kind: Kit.PillButtonStyle.Primary
        size: Kit.PillButtonStyle.Row
        title: "Restart"
        icon: "arrow.clockwise"
        theme: root.theme
        onClicked: root.model.restart()
    }
}
