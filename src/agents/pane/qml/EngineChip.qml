import QtQuick
import Qv.Kit as Kit
import Qv.AgentPane

// One coding-agent engine to choose: its logo tile, its name and maker (or "Not installed"
// once the probe missed it) and a check mark while chosen. An engine that is not installed
// is dimmed, never disabled: a click still reports.
Item {
    id: root
    objectName: "engineChip"
    // The engine's raw value.
    property string agent
    property bool installed: true
    property bool probed: false
    property bool isSelected: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool hovering: area.containsMouse
    readonly property string subtitle: AgentPaneSupport.engineSubtitle(agent, installed, probed)
    readonly property string tooltip: AgentPaneSupport.engineTooltip(agent)
    signal clicked()

    implicitWidth: 9 + 24 + 9 + Math.max(nameText.implicitWidth, subtitleText.implicitWidth) + 4 + 12 + 9
    implicitHeight: 40

    Rectangle {
        objectName: "chipBackground"
        anchors.fill: parent
        radius: 8
        antialiasing: true
        color: root.isSelected ? root.theme.selectedFill : root.hovering ? root.theme.hoverFill : root.theme.blockFill
        border.color: root.isSelected ? root.theme.panelStroke : root.theme.blockStroke
        border.width: 1
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 9
        anchors.right: check.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9

        Rectangle {
            objectName: "logoTile"
            width: 24
            height: 24
            radius: 6
            antialiasing: true
            color: root.theme.chipFill
            opacity: root.installed ? 1 : 0.6
            anchors.verticalCenter: parent.verticalCenter
            Kit.AgentLogo {
                anchors.centerIn: parent
                agent: root.agent
                size: 13
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24 - 9
            spacing: 1
            Text {
                id: nameText
                objectName: "engineName"
                width: parent.width
                text: AgentPaneSupport.engineName(root.agent)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.installed ? root.theme.textPrimary : root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
                font.weight: root.isSelected ? Font.DemiBold : Font.Medium
            }
            Text {
                id: subtitleText
                objectName: "engineSubtitle"
                visible: root.subtitle !== ""
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10)
            }
        }
    }
    Kit.SymbolIcon {
        id: check
        objectName: "engineCheck"
        anchors.right: parent.right
        anchors.rightMargin: 9
        anchors.verticalCenter: parent.verticalCenter
        width: 12
        height: 12
        lineWidth: 3
        name: "checkmark"
        color: root.theme.textPrimary
        opacity: root.isSelected ? 1 : 0
    }

    Kit.RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: 8
        onClicked: root.clicked()
    }
    Kit.HelpTip {
        text: root.tooltip
        theme: root.theme
        shown: area.containsMouse
    }
    Accessible.role: Accessible.Button
    Accessible.name: nameText.text
    Accessible.description: root.subtitle
    Accessible.selected: root.isSelected
    Accessible.onPressAction: root.clicked()
}
