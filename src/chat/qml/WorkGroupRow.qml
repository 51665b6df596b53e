import QtQuick
import Qv.Kit
import Qv.Chat

// A run of tool calls and commands: only the newest entry shows, under a button that reveals
// the earlier ones. Whether every entry shows is kept by the owner (rowState) under the
// group's row id, which stays the same while the group grows.
Column {
    id: root
    objectName: "workGroupRow"
    required property string rowID
    // ChatRowText.workEntries of the group's items, never empty.
    required property var entries
    property bool turnRunning: false
    property TranscriptRowState rowState: null
    required property TranscriptClock clock
    property ThemePalette theme: Theme.palette

    readonly property bool showingAll: rowState ? rowState.revision >= 0 && rowState.showingAll(rowID) : false
    readonly property var shownEntries: showingAll || entries.length < 2 ? entries : [entries[entries.length - 1]]
    readonly property var spring: SpringMotion.parameters(0.18, 0.85)

    spacing: 1

    Item {
        id: button
        objectName: "groupButton"
        visible: root.entries.length >= 2
        width: root.width
        height: caption.implicitHeight + 6

        Row {
            x: 2
            y: 3
            spacing: 6
            Item {
                width: 20
                height: caption.height
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    name: "chevron.down"
                    color: root.theme.textPrimary
                    opacity: 0.7
                    lineWidth: 2.75
                    rotation: root.showingAll ? 180 : 0
                    Behavior on rotation {
                        enabled: !Theme.reduceMotion
                        SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon }
                    }
                }
            }
            Text {
                id: caption
                objectName: "groupCaption"
                text: ChatRowText.groupCaption(root.entries.length, root.showingAll)
                textFormat: Text.PlainText
                color: root.theme.textPrimary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(12)
                font.weight: Font.Medium
            }
        }
        RoundedHitArea {
            anchors.fill: parent
            radius: 6
            onClicked: {
                if (root.rowState)
                    root.rowState.setShowingAll(root.rowID, !root.showingAll)
            }
        }
    }

    Repeater {
        model: root.shownEntries
        WorkEntryRow {
            required property var modelData
            width: root.width
            entry: modelData
            turnRunning: root.turnRunning
            rowState: root.rowState
            clock: root.clock
            theme: root.theme
        }
    }
}
