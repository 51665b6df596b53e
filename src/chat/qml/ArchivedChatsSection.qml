import QtQuick
import Qv.Kit

// The chats the user archived, folded under a header with their count; each row tells how
// long it has left, offers restoring on hover, and has a menu with "Restore" and "Delete
// Permanently" (which asks first). The archive's load or save problem shows under the
// header until the next good save. With nothing archived and no problem to tell the section
// draws nothing.
Item {
    id: root
    objectName: "archivedChatsSection"
    // The ArchivedChatsModel.
    property var model: null
    // Opens a row's menu: (threadID, windowPoint, window, source).
    property var openMenu: null
    property ThemePalette theme: Theme.palette
    readonly property bool shown: model !== null && model.shown

    visible: shown
    implicitHeight: shown ? column.implicitHeight + 8 : 0
    implicitWidth: 232

    Column {
        id: column
        y: 8
        width: root.width
        spacing: 2

        Item {
            objectName: "archivedHeader"
            width: parent.width
            height: headerRow.implicitHeight + 12
            Accessible.role: Accessible.Button
            Accessible.name: "Archived"
            Accessible.onPressAction: root.model.toggle()

            RailRowBackground {
                id: headerBackground
                anchors.fill: parent
                theme: root.theme
                onClicked: root.model.toggle()
                HelpTip {
                    text: root.model ? root.model.headerHelp : ""
                    shown: headerBackground.containsPointer
                    theme: root.theme
                }
            }
            Row {
                id: headerRow
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 16
                spacing: 6
                SymbolIcon {
                    objectName: "archivedChevron"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    name: "chevron.right"
                    color: root.theme.textFaint
                    rotation: root.model && root.model.expanded ? 90 : 0
                    Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Archived"
                    color: root.theme.textFaint
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(11)
                    font.weight: Font.Medium
                }
                Item {
                    width: Math.max(4, headerRow.width - x - badge.width)
                    height: 1
                }
                RailCountBadge {
                    id: badge
                    objectName: "archivedBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    count: root.model ? root.model.count : 0
                    tone: RailCountBadgeStyle.Quiet
                    theme: root.theme
                }
            }
        }

        Text {
            objectName: "archivedWarning"
            visible: root.model !== null && root.model.warning.length > 0
            x: 8
            width: parent.width - 16
            text: root.model ? root.model.warning : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.theme.warning
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(10)
        }

        Repeater {
            model: root.model && root.model.expanded ? root.model : null
            delegate: Item {
                id: row
                objectName: "archivedRow"
                required property string threadID
                required property string title
                required property string daysText
                required property string restoreHelp
                required property string accessibleName
                width: column.width
                height: texts.implicitHeight + 12
                Accessible.role: Accessible.ListItem
                Accessible.name: accessibleName
                Accessible.description: daysText

                HoverHandler { id: rowHover }
                RailRowBackground {
                    id: background
                    anchors.fill: parent
                    hovering: rowHover.hovered
                    theme: root.theme
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: (mouse) => {
                        if (root.openMenu) {
                            const p = row.mapToItem(null, mouse.x, mouse.y)
                            root.openMenu(row.threadID, p, row.Window.window, row)
                        }
                    }
                }
                Column {
                    id: texts
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16 - (restore.visible ? restore.width + 6 : 0)
                    spacing: 2
                    Text {
                        objectName: "archivedTitle"
                        width: parent.width
                        text: row.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: root.theme.textSecondary
                        font.family: Theme.systemFontFamily
                        font.pointSize: Theme.fontPointSize(12)
                    }
                    Text {
                        objectName: "archivedDays"
                        textFormat: Text.PlainText
                        text: row.daysText
                        color: root.theme.textFaint
                        font.family: Theme.systemFontFamily
                        font.pointSize: Theme.fontPointSize(10)
                    }
                }
                RailIconButton {
                    id: restore
                    objectName: "archivedRestore"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: rowHover.hovered
                    systemName: "arrow.uturn.backward"
                    help: row.restoreHelp
                    theme: root.theme
                    onClicked: root.model.restore(row.threadID)
                }
            }
        }
    }

    // Deleting a whole conversation cannot be undone: the answer comes first.
    Rectangle {
        objectName: "archivedDeleteConfirmation"
        visible: root.model !== null && root.model.confirmingDelete
        anchors.left: parent.left
        anchors.right: parent.right
        y: column.y + column.height + 4
        height: confirmColumn.implicitHeight + 24
        radius: 10
        color: root.theme.panelFill
        border.color: root.theme.panelStroke
        z: 2
        Column {
            id: confirmColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 6
            Text {
                width: parent.width
                text: root.model ? root.model.deleteQuestion : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.theme.textPrimary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(12)
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: root.model ? root.model.deleteDetail : ""
                wrapMode: Text.Wrap
                color: root.theme.textSecondary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(11)
            }
            Row {
                spacing: 8
                ActionButton {
                    objectName: "archivedDeleteCancel"
                    kind: PillButtonStyle.Secondary
                    title: "Cancel"
                    theme: root.theme
                    onClicked: root.model.cancelDelete()
                }
                ActionButton {
                    objectName: "archivedDeleteConfirm"
                    title: "Delete"
                    theme: root.theme
                    onClicked: root.model.confirmDelete()
                }
            }
        }
    }
}
