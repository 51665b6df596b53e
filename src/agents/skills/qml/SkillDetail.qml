import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import Qv.Kit as Kit
import Qv.Chat as Chat

// The open skill: read as its name, age, when it fires and its rendered body, or, while
// editing, the whole SKILL.md (front matter included) in a plain monospaced editor.
Item {
    id: root
    // An AgentSkillsModel.
    property var pane
    property Kit.ThemePalette theme: Kit.Theme.palette

    Controls.ScrollView {
        objectName: "skillEditor"
        anchors.fill: parent
        visible: root.pane.editing
        background: Rectangle { color: root.theme.blockFill }
        Controls.TextArea {
            id: editor
            objectName: "draftEditor"
            textFormat: Text.PlainText
            text: root.pane.draft
            onTextChanged: if (root.pane.editing && text !== root.pane.draft) root.pane.draft = text
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            padding: 16
            color: root.theme.textPrimary
            font.family: Kit.Theme.monospaceFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            background: null
        }
    }

    Flickable {
        id: reader
        objectName: "skillReader"
        anchors.fill: parent
        visible: !root.pane.editing
        clip: true
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: Math.max(20, (reader.width - width) / 2)
            y: 20
            width: Math.min(680, reader.width - 40)
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "detailName"
                    Layout.fillWidth: true
                    text: root.pane.openName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(16)
                    font.weight: Font.DemiBold
                }
                Kit.TabularText {
                    objectName: "detailAge"
                    text: root.pane.openUpdatedLabel
                    color: root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.alignment: Qt.AlignTop
                    text: "FIRES WHEN"
                    textFormat: Text.PlainText
                    color: root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(10)
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.6
                }
                TextEdit {
                    objectName: "detailDescription"
                    Layout.fillWidth: true
                    text: root.pane.openDescription
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: root.pane.openDescriptionIsEmpty ? root.theme.textFaint : root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(12)
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: root.theme.blockStroke
            }
            Chat.ChatMarkdownView {
                objectName: "skillBody"
                Layout.fillWidth: true
                text: root.pane.openMarkdown
                theme: root.theme
            }
        }
    }
}
