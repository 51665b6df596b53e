import QtQuick
import Qv.Kit as Kit

// One agent of the empty-pane launcher: its mark and name on a rounded card, drawn dimmed
// with its install hint when the tool is not installed.
Item {
    id: root
    property string agent
    property string displayName
    property string installHint
    property bool installed: true
    property Kit.ThemePalette theme: Kit.Theme.palette

    implicitHeight: row.implicitHeight + 20
    implicitWidth: 150

    Rectangle {
        objectName: "cardFill"
        anchors.fill: parent
        radius: 10
        color: root.theme.blockFill
        opacity: root.installed ? 1.0 : 0.5
        antialiasing: true
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.color: root.theme.blockStroke
        border.width: 1
        antialiasing: true
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        Kit.AgentLogo {
            objectName: "cardLogo"
            anchors.verticalCenter: parent.verticalCenter
            agent: root.agent
            size: 15
            opacity: root.installed ? 1.0 : 0.45
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 15 - row.spacing
            spacing: 1
            Text {
                objectName: "cardName"
                width: parent.width
                textFormat: Text.PlainText
                text: root.displayName
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
                font.weight: Font.Medium
                color: root.installed ? root.theme.textPrimary : root.theme.textFaint
                elide: Text.ElideRight
            }
            Text {
                objectName: "cardHint"
                visible: !root.installed && root.installHint !== ""
                width: parent.width
                textFormat: Text.PlainText
                text: root.installHint
                font.family: Kit.Theme.monospaceFontFamily
                font.pointSize: Kit.Theme.fontPointSize(9)
                color: root.theme.textFaint
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
