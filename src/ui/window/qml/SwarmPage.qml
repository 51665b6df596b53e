import QtQuick
import Qv.Kit as Kit

// The dashboard's page: every running agent pane as a card, grouped under its workspace's
// name, in a column of at most 720 centred in the page; an empty state when none runs.
Item {
    id: root
    objectName: "swarmPage"
    property Kit.ThemePalette theme: Kit.Theme.palette
    // The SwarmModel of the cards.
    property var swarm: null
    signal focusRequested(string sessionID)

    readonly property bool empty: !root.swarm || root.swarm.count === 0

    Column {
        objectName: "swarmEmpty"
        visible: root.empty
        anchors.centerIn: parent
        spacing: 8
        Kit.SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            name: "point.3.connected.trianglepath.dotted"
            color: root.theme.textFaint
            lineWidth: 1.5
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("No agents running")
            color: root.theme.textPrimary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(14)
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Launch one from a workspace and it shows up here.")
            color: root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
        }
    }

    Flickable {
        objectName: "swarmList"
        visible: !root.empty
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: list.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: list
            objectName: "swarmColumn"
            x: (parent.width - width) / 2
            y: 16
            width: Math.min(720, root.width) - 32
            Repeater {
                model: root.swarm
                delegate: Column {
                    id: entry
                    required property int index
                    required property string sessionID
                    required property string groupName
                    required property bool firstInGroup
                    required property string title
                    required property string agent
                    required property string agentName
                    required property bool showsAgentName
                    required property string activityWord
                    required property string activityColorRole
                    required property string tooltip
                    width: list.width
                    // 16 between groups, 6 between a group's name and its cards and between cards.
                    topPadding: index === 0 ? 0 : (firstInGroup ? 16 : 6)
                    spacing: 6
                    Text {
                        objectName: "groupName"
                        visible: entry.firstInGroup
                        leftPadding: 4
                        rightPadding: 4
                        text: entry.groupName
                        textFormat: Text.PlainText
                        color: root.theme.textSecondary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(11)
                        font.weight: Font.DemiBold
                    }
                    SwarmCard {
                        objectName: "swarmCard"
                        width: parent.width
                        theme: root.theme
                        title: entry.title
                        agent: entry.agent
                        agentName: entry.agentName
                        showsAgentName: entry.showsAgentName
                        activityWord: entry.activityWord
                        activityColorRole: entry.activityColorRole
                        tooltip: entry.tooltip
                        onFocusRequested: root.focusRequested(entry.sessionID)
                    }
                }
            }
        }
    }
}
