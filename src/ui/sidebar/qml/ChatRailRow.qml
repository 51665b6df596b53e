import QtQuick
import Qv.Kit as Kit

// One general chat in the sidebar: a small line with the agent tool that runs it and, at its
// end, the chat's state (its age, "Working", "Needs you" or "Failed"), which gives way to the
// archive button under the pointer; below it the title. A click selects it; a secondary
// click opens its menu. The tooltip is the whole title.
Item {
    id: root
    required property string threadId
    required property string title
    required property string agentName
    // "idle", "running", "waiting" or "failed".
    required property string status
    required property string ageText
    required property string archiveHelp
    required property bool isSelected
    required property bool isDimmed
    property bool menuOpen: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    // Over the archive button the background no longer has the pointer; the row still does.
    readonly property bool hovering: background.containsPointer || archive.containsPointer

    signal selectRequested()
    signal archiveRequested()
    signal menuRequested(point windowPoint, var window)

    implicitHeight: background.implicitHeight

    Kit.RailRowBackground {
        id: background
        objectName: "chatRowBackground"
        anchors { left: parent.left; right: parent.right }
        implicitHeight: lines.implicitHeight + 14
        implicitWidth: 0
        isSelected: root.isSelected
        isDimmed: root.isDimmed
        hovering: containsPointer || root.menuOpen
        theme: root.theme
        onClicked: root.selectRequested()

        Column {
            id: lines
            anchors { left: parent.left; right: parent.right; leftMargin: 8; rightMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 3
            Item {
                width: parent.width
                height: Math.max(agent.implicitHeight, mark.height)
                Text {
                    id: agent
                    objectName: "chatRowAgent"
                    anchors { left: parent.left; right: mark.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                    text: root.agentName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(10.5)
                    font.weight: Font.Medium
                }
                Item {
                    id: mark
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    width: root.hovering ? archive.width : state.implicitWidth
                    height: root.hovering ? archive.height : state.implicitHeight
                    Kit.RailIconButton {
                        id: archive
                        objectName: "chatRowArchive"
                        anchors.centerIn: parent
                        visible: root.hovering
                        systemName: "archivebox"
                        help: root.archiveHelp
                        theme: root.theme
                        onClicked: root.archiveRequested()
                    }
                    Row {
                        id: state
                        objectName: "chatRowState"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !root.hovering
                        spacing: 4
                        readonly property color tint: root.status === "running" ? root.theme.statusRunning
                                                    : root.status === "waiting" ? root.theme.warning
                                                    : root.status === "failed" ? root.theme.statusFailed
                                                    : root.theme.textFaint
                        readonly property font markFont: Qt.font({
                            family: Kit.Theme.systemFontFamily,
                            pointSize: Kit.Theme.fontPointSize(10.5),
                            weight: root.status === "idle" ? Font.Normal : Font.Medium
                        })
                        Rectangle {
                            objectName: "chatRowDot"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.status === "running" || root.status === "waiting"
                            width: 5
                            height: 5
                            radius: 2.5
                            color: state.tint
                        }
                        Kit.TabularText {
                            objectName: "chatRowStateText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.status === "running" ? "Working"
                                : root.status === "waiting" ? "Needs you"
                                : root.status === "failed" ? "Failed"
                                : root.ageText
                            color: state.tint
                            font: state.markFont
                        }
                    }
                }
            }
            Text {
                objectName: "chatRowTitle"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.isSelected && !root.isDimmed ? root.theme.textPrimary : root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12.5)
                font.weight: root.isSelected ? Font.DemiBold : Font.Normal
            }
        }
    }
    Kit.HelpTip {
        objectName: "chatRowTip"
        text: root.title
        theme: root.theme
        shown: background.containsPointer && !archive.pressed
    }
    Kit.SecondaryClickReader {
        anchors.fill: parent
        onSecondaryClicked: (point, window) => root.menuRequested(point, window)
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.onPressAction: root.selectRequested()
}
