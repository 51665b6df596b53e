import QtQuick
import Qv.Kit as Kit

// The full-width "Create with AI" row that invites describing the agent to the orb.
Item {
    id: root
    objectName: "aiCreateRow"
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool hovering: area.containsMouse
    signal clicked()

    implicitWidth: 12 + 26 + 10 + Math.max(title.implicitWidth, detail.implicitWidth) + 8 + 14 + 12
    implicitHeight: 52

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        radius: 10
        antialiasing: true
        color: root.hovering ? root.theme.hoverFill : root.theme.blockFill
        border.color: root.hovering ? root.theme.panelStroke : root.theme.blockStroke
        border.width: 1
    }
    Rectangle {
        id: tile
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 26
        height: 26
        radius: 6
        antialiasing: true
        color: root.theme.chipFill
        Kit.SymbolIcon {
            anchors.centerIn: parent
            width: 14
            height: 14
            lineWidth: 2.5
            name: "sparkles"
            color: root.theme.accent
        }
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: 10
        anchors.right: wave.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            id: title
            text: "Create with AI"
            textFormat: Text.PlainText
            color: root.theme.textPrimary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12.5)
            font.weight: Font.DemiBold
        }
        Text {
            id: detail
            width: parent.width
            text: "Say what the job is. We'll name it and write the brief."
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11)
        }
    }
    Kit.SymbolIcon {
        id: wave
        objectName: "waveform"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        lineWidth: 2.25
        name: "waveform"
        color: root.hovering ? root.theme.textSecondary : root.theme.textFaint
    }
    Kit.RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: 10
        onClicked: root.clicked()
    }
    Kit.HelpTip {
        text: "Talk to the orb \u2014 we'll write the name and the brief"
        theme: root.theme
        shown: area.containsMouse
    }
    Accessible.role: Accessible.Button
    Accessible.name: "Create with AI"
    Accessible.description: "Opens the orb. Say what the agent is for."
    Accessible.onPressAction: root.clicked()
}
