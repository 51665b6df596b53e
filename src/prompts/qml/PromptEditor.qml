import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Prompts

// The form for a new or an existing prompt. It starts from the prompt's stored texts each
// time it opens; saving hands the texts as typed to the page, which keeps the form (and its
// texts) open on a refusal and while the save is on its way to disk.
Item {
    id: root
    objectName: "promptEditor"
    property PromptsPageModel page
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool canSave: root.page ? root.page.canSave(nameField.text, contentArea.text) : false

    onVisibleChanged: {
        if (visible && root.page) {
            nameField.text = root.page.editorTitle
            contentArea.text = root.page.editorContent
            nameField.forceActiveFocus()
        }
    }

    ColumnLayout {
        width: Math.min(760, parent.width)
        height: parent.height
        x: (parent.width - width) / 2
        spacing: 18
        anchors.margins: 22

        Item { Layout.preferredHeight: 4 }
        Text {
            objectName: "promptEditorHeader"
            Layout.leftMargin: 22
            text: root.page && root.page.isCreating ? qsTr("New prompt") : qsTr("Edit prompt")
            textFormat: Text.PlainText
            color: root.theme.textPrimary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(15)
            font.weight: Font.DemiBold
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            spacing: 14
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: qsTr("Name")
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                    font.weight: Font.DemiBold
                }
                Controls.TextField {
                    id: nameField
                    objectName: "promptNameField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 36
                    leftPadding: 12
                    rightPadding: 12
                    placeholderText: qsTr("Code review checklist")
                    placeholderTextColor: root.theme.textFaint
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(13)
                    font.weight: Font.Medium
                    Accessible.name: qsTr("Prompt name")
                    Accessible.description: text
                    background: Rectangle {
                        radius: 7
                        color: root.theme.blockFill
                        border.width: 1
                        border.color: root.theme.blockStroke
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 6
                Text {
                    text: qsTr("Prompt")
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 220
                    radius: 7
                    color: root.theme.blockFill
                    border.width: 1
                    border.color: root.theme.blockStroke
                    Controls.ScrollView {
                        anchors.fill: parent
                        anchors.margins: 8
                        Controls.TextArea {
                            id: contentArea
                            objectName: "promptContentField"
                            wrapMode: TextEdit.Wrap
                            color: root.theme.textPrimary
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(13)
                            background: null
                            Accessible.name: qsTr("Prompt content")
                            Accessible.description: text
                        }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.bottomMargin: 22
            Text {
                text: qsTr("Saved locally on this computer")
                color: root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
            }
            Item { Layout.fillWidth: true }
            Kit.ActionButton {
                objectName: "promptCancelButton"
                Layout.preferredWidth: 84
                kind: Kit.PillButtonStyle.Secondary
                size: Kit.PillButtonStyle.Row
                title: "Cancel"
                enabled: root.page && !root.page.isSaving
                theme: root.theme
                onClicked: root.page.cancelEditing()
            }
            Kit.ActionButton {
                objectName: "promptSaveButton"
                Layout.preferredWidth: 120
                kind: Kit.PillButtonStyle.Primary
                size: Kit.PillButtonStyle.Row
                title: root.page && root.page.isCreating ? "Save prompt" : "Save changes"
                enabled: root.canSave && root.page && !root.page.isSaving
                theme: root.theme
                onClicked: root.page.savePrompt(nameField.text, contentArea.text)
            }
        }
    }
}
