import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit

// One running agent pane on the dashboard: activity dot, logo, title (and the agent's name
// when the title does not say it), the activity word, and a chevron while hovered. Anywhere
// on the card brings the pane to the front.
Item {
    id: root
    property Kit.ThemePalette theme: Kit.Theme.palette
    property string title
    property string agent
    property string agentName
    property bool showsAgentName: true
    property string activityWord
    property string activityColorRole: "statusIdle"
    property string tooltip
    readonly property bool hovering: area.containsMouse
    readonly property color activityColor: root.theme[root.activityColorRole]
    signal focusRequested()

    implicitHeight: row.implicitHeight + 20

    Rectangle {
        objectName: "cardBackground"
        anchors.fill: parent
        radius: 10
        color: root.theme.blockFill
        border.width: 1
        border.color: root.hovering ? root.theme.panelStroke : root.theme.blockStroke
        antialiasing: true
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10
        Rectangle {
            objectName: "activityDot"
            Layout.preferredWidth: 7
            Layout.preferredHeight: 7
            radius: 3.5
            color: root.activityColor
            antialiasing: true
        }
        Item {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 14
            Kit.AgentLogo {
                anchors.centerIn: parent
                size: 14
                agent: root.agent
                theme: root.theme
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12.5)
                font.weight: Font.Medium
            }
            Text {
                objectName: "cardAgentName"
                Layout.fillWidth: true
                visible: root.showsAgentName
                text: root.agentName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10.5)
            }
        }
        Item { Layout.minimumWidth: 8 }
        Text {
            objectName: "activityWord"
            textFormat: Text.PlainText
            text: root.activityWord
            color: root.activityColor
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(10)
            font.weight: Font.DemiBold
        }
        Kit.SymbolIcon {
            objectName: "cardChevron"
            Layout.preferredWidth: 9
            Layout.preferredHeight: 9
            name: "chevron.right"
            color: root.theme.textFaint
            lineWidth: 3
            // Keeps its place either way, so the row does not shift on hover.
            opacity: root.hovering ? 1 : 0
        }
    }
    Kit.RoundedHitArea {
        id: area
        objectName: "cardHitArea"
        anchors.fill: parent
        radius: 10
        onClicked: root.focusRequested()
    }
    Kit.HelpTip {
        text: root.tooltip
        theme: root.theme
        shown: root.hovering
    }
}
