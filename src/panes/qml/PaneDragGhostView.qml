import QtQuick
import Qv.Kit as Kit

// The capsule that follows the pointer during a pane drag: liveness dot, the pane's mark,
// its title and, over a drop target, what a drop would do. At most 260 points wide; a long
// title is cut at its end.
Item {
    id: root
    property string title
    property string agent
    property string symbol
    property color livenessColor
    property string hintSymbol
    property bool isOverTarget: false
    property string accessibleLabel
    property Kit.ThemePalette theme: Kit.Theme.palette

    readonly property real maxWidth: 260
    readonly property real fixedWidth: 10 + 5 + 6 + 13 + 6 + (hint.visible ? 6 + hint.width : 0) + 12

    implicitWidth: Math.min(maxWidth, fixedWidth + titleText.implicitWidth)
    implicitHeight: 26
    width: implicitWidth
    height: implicitHeight

    Kit.SoftShadow {
        objectName: "ghostShadow"
        y: 6
        width: root.width
        height: root.height
        radius: root.height / 2
        blur: 12
        color: Qt.rgba(0, 0, 0, 0.34)
    }
    Rectangle {
        objectName: "ghostCapsule"
        anchors.fill: parent
        radius: height / 2
        antialiasing: true
        color: root.theme.isDark ? Qt.rgba(28 / 255, 28 / 255, 28 / 255, 1) : "white"
        border.width: 1
        border.color: root.isOverTarget ? root.theme.accent : root.theme.panelStroke
    }
    Row {
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Rectangle {
            objectName: "livenessDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 5
            height: 5
            radius: 2.5
            antialiasing: true
            color: root.livenessColor
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            Kit.AgentLogo {
                anchors.centerIn: parent
                visible: root.agent !== ""
                agent: root.agent
                size: 13
                theme: root.theme
            }
            Kit.SymbolIcon {
                anchors.centerIn: parent
                visible: root.symbol !== ""
                width: 13
                height: 13
                name: root.symbol
                color: root.theme.textSecondary
                lineWidth: 2.2
            }
        }
        Text {
            id: titleText
            objectName: "ghostTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, root.maxWidth - root.fixedWidth))
            leftPadding: 1
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.theme.textPrimary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11.5)
            font.weight: Font.DemiBold
        }
        Item {
            id: hint
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hintSymbol !== ""
            width: 2 + 11
            height: 11
            Kit.SymbolIcon {
                objectName: "ghostHint"
                x: 2
                width: 11
                height: 11
                name: root.hintSymbol
                color: root.theme.accent
                lineWidth: 2.9
            }
        }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessibleLabel
}
