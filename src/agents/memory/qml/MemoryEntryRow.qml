import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Qv.Kit as Kit

// One row of the memory list: a cluster's heading, or an entry's body with its hover actions
// and, while it is being edited, the edit field in its place.
Item {
    id: root
    required property string kind
    required property int entryIndex
    required property string body
    required property bool editing
    required property bool hovered
    property var pane
    property var menus
    property Kit.ThemePalette theme: Kit.Theme.palette

    objectName: kind === "heading" ? "memoryHeading" : "memoryRow"
    implicitHeight: kind === "heading" ? heading.implicitHeight + 10 : content.implicitHeight + 12

    Text {
        id: heading
        visible: root.kind === "heading"
        x: 10
        y: 8
        width: parent.width - 20
        text: root.body
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: root.theme.textSecondary
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(11)
        font.weight: Font.DemiBold
    }

    Rectangle {
        visible: root.kind === "entry"
        anchors.fill: parent
        radius: 6
        color: root.hovered || root.editing ? root.theme.hoverFill : "transparent"
    }
    HoverHandler {
        enabled: root.kind === "entry"
        onHoveredChanged: hovered ? root.pane.rowEntered(root.entryIndex) : root.pane.rowLeft(root.entryIndex)
    }
    Kit.SecondaryClickReader {
        anchors.fill: parent
        enabled: root.kind === "entry"
        onSecondaryClicked: (point, window) => root.menus.openRowMenu(root.entryIndex, point, window, root)
    }

    RowLayout {
        id: content
        visible: root.kind === "entry"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 6
        anchors.leftMargin: 10
        spacing: 6

        Text {
            id: bodyText
            objectName: "memoryBody"
            visible: !root.editing
            Layout.fillWidth: true
            text: root.body
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.theme.textPrimary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12.5)
            MouseArea {
                anchors.fill: parent
                onDoubleClicked: root.pane.beginEditing(root.entryIndex)
            }
        }
        Controls.TextArea {
            id: editField
            objectName: "memoryEditField"
            visible: root.editing
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: root.editing ? root.pane.draft : ""
            wrapMode: TextEdit.Wrap
            color: root.theme.textPrimary
            background: null
            padding: 0
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12.5)
            onTextChanged: if (root.editing && text !== root.pane.draft) root.pane.draft = text
            onVisibleChanged: if (visible) forceActiveFocus()
            onActiveFocusChanged: if (!activeFocus && root.editing) root.pane.clearFocus()
            Keys.onReturnPressed: (event) => { root.pane.commitEdit(); event.accepted = true }
            Keys.onEnterPressed: (event) => { root.pane.commitEdit(); event.accepted = true }
            Keys.onEscapePressed: (event) => { root.pane.abandonEdit(); event.accepted = true }
        }
        Row {
            Layout.alignment: Qt.AlignTop
            spacing: 2
            opacity: root.hovered ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
            MemoryRowAction {
                objectName: "editAction"
                icon: "pencil"
                help: "Edit (double-click)"
                theme: root.theme
                onClicked: root.pane.beginEditing(root.entryIndex)
            }
            MemoryRowAction {
                objectName: "deleteAction"
                icon: "trash"
                help: "Delete"
                destructive: true
                theme: root.theme
                onClicked: root.pane.deleteEntry(root.entryIndex)
            }
        }
    }
}
