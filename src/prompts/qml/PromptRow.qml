import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Prompts

// One saved prompt in the card list: its title, the first three lines of its text, and the
// copy, edit and (while hovered) delete buttons; a secondary click opens the same actions.
Item {
    id: root
    required property int index
    required property string title
    required property string content
    required property bool copied
    property PromptsPageModel page
    property Kit.ThemePalette theme: Kit.Theme.palette

    readonly property bool hovering: rowHover.hovered

    objectName: "promptRow"
    implicitHeight: column.implicitHeight + 22
    Accessible.role: Accessible.Grouping
    Accessible.name: root.title
    Accessible.description: root.content

    Rectangle {
        anchors.fill: parent
        color: root.hovering ? root.theme.hoverFill : "transparent"
    }
    HoverHandler {
        id: rowHover
    }
    Kit.SecondaryClickReader {
        anchors.fill: parent
        onSecondaryClicked: (point, window) => root.page.openMenu(root.index, point, window, root)
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 11
        spacing: 7
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "promptTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(13)
                font.weight: Font.DemiBold
            }
            Item { Layout.minimumWidth: 8 }
            RowLayout {
                spacing: 4
                Kit.ChromeButton {
                    objectName: "copyPromptButton"
                    icon: root.copied ? "checkmark" : "doc.on.doc"
                    help: root.copied ? "Prompt copied" : "Copy prompt"
                    theme: root.theme
                    enabled: !root.page.isSaving
                    onClicked: root.page.copyPrompt(root.index)
                }
                Kit.ChromeButton {
                    objectName: "editPromptButton"
                    icon: "pencil"
                    help: "Edit " + root.title
                    theme: root.theme
                    enabled: !root.page.isSaving
                    onClicked: root.page.beginEditing(root.index)
                }
                Kit.ChromeButton {
                    objectName: "deletePromptButton"
                    visible: root.hovering
                    icon: "trash"
                    help: "Delete " + root.title
                    theme: root.theme
                    enabled: !root.page.isSaving
                    onClicked: root.page.requestDelete(root.index)
                }
            }
        }
        TextEdit {
            objectName: "promptContent"
            Layout.fillWidth: true
            Layout.maximumHeight: contentMetrics.height * 3 + 2
            clip: true
            readOnly: true
            selectByMouse: true
            text: root.content
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            color: root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            FontMetrics {
                id: contentMetrics
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
            }
        }
    }
}
