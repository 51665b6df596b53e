import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Automation

// The new-routine form in place of the list: the agent, the name, the prompt the agent gets
// on every run and one of four cadences. The form model holds the state and the rules; a
// refusal of the store shows above the buttons with everything typed still there.
Controls.ScrollView {
    id: root
    objectName: "newRoutineForm"
    property var form: null
    property Kit.ThemePalette theme: Kit.Theme.palette

    contentWidth: availableWidth
    Controls.ScrollBar.vertical.policy: Controls.ScrollBar.AlwaysOff
    Controls.ScrollBar.horizontal.policy: Controls.ScrollBar.AlwaysOff

    Component.onCompleted: if (root.form) root.form.selectDefaultAgent()

    component FieldLabel: Text {
        textFormat: Text.PlainText
        color: root.theme.textSecondary
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(11)
        font.weight: Font.DemiBold
    }

    Item {
        width: root.availableWidth
        implicitHeight: column.implicitHeight + 44

        ColumnLayout {
            id: column
            // At most 640 wide with its padding, centred.
            width: Math.min(640, parent.width) - 44
            x: (parent.width - Math.min(640, parent.width)) / 2 + 22
            y: 22
            spacing: 18

            ColumnLayout {
                spacing: 6
                FieldLabel { text: "Agent" }
                Kit.ChatSelectMenu {
                    objectName: "routineAgentMenu"
                    menu: root.form ? root.form.agentMenu : undefined
                    theme: root.theme
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                FieldLabel { text: "Name" }
                Controls.TextField {
                    id: nameField
                    objectName: "routineNameField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 36
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 0
                    bottomPadding: 0
                    verticalAlignment: TextInput.AlignVCenter
                    placeholderText: "Morning inbox"
                    placeholderTextColor: root.theme.textFaint
                    color: root.theme.textPrimary
                    selectionColor: root.theme.accent
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(13)
                    font.weight: Font.Medium
                    text: root.form ? root.form.name : ""
                    onTextEdited: if (root.form) root.form.name = text
                    background: Rectangle {
                        radius: 7
                        antialiasing: true
                        color: root.theme.blockFill
                        border.width: 1
                        border.color: root.theme.blockStroke
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                FieldLabel { text: "When it fires, do this" }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(88, Math.min(260, promptArea.implicitHeight))
                    radius: 7
                    antialiasing: true
                    color: root.theme.blockFill
                    border.width: 1
                    border.color: root.theme.blockStroke
                    Controls.ScrollView {
                        anchors.fill: parent
                        anchors.margins: 1
                        Controls.TextArea {
                            id: promptArea
                            objectName: "routinePromptField"
                            padding: 8
                            wrapMode: TextEdit.Wrap
                            background: null
                            color: root.theme.textPrimary
                            selectionColor: root.theme.accent
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(13)
                            textFormat: Text.PlainText
                            text: root.form ? root.form.prompt : ""
                            onTextChanged: if (root.form && text !== root.form.prompt) root.form.prompt = text
                        }
                    }
                }
            }
            ColumnLayout {
                spacing: 6
                FieldLabel { text: "Cadence" }
                Row {
                    objectName: "routineCadenceChips"
                    spacing: 6
                    Repeater {
                        model: root.form ? root.form.presets : []
                        delegate: Rectangle {
                            id: chip
                            required property var modelData
                            objectName: "cadenceChip_" + modelData.raw
                            width: chipText.implicitWidth + 18
                            height: 28
                            radius: 6
                            antialiasing: true
                            color: modelData.selected ? root.theme.selectedFill : root.theme.chipFill
                            border.width: 1
                            border.color: root.theme.blockStroke
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.title
                            Accessible.selected: modelData.selected
                            Text {
                                id: chipText
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: chip.modelData.title
                                color: chip.modelData.selected ? root.theme.textPrimary : root.theme.textSecondary
                                font.family: Kit.Theme.systemFontFamily
                                font.pointSize: Kit.Theme.fontPointSize(11.5)
                                font.weight: chip.modelData.selected ? Font.DemiBold : Font.Medium
                            }
                            Kit.ClickablePointer {
                                clickable: true
                                hovered: chipArea.containsMouse
                            }
                            MouseArea {
                                id: chipArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: root.form.selectPreset(chip.modelData.raw)
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "routineRefusal"
                visible: text.length > 0
                Layout.fillWidth: true
                text: root.form ? root.form.refusal : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: root.theme.warning
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11.5)
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Kit.ActionButton {
                    objectName: "routineCancel"
                    Layout.preferredWidth: 84
                    Layout.maximumWidth: 84
                    fullWidth: true
                    kind: Kit.PillButtonStyle.Secondary
                    size: Kit.PillButtonStyle.Row
                    title: "Cancel"
                    theme: root.theme
                    onClicked: root.form.cancel()
                }
                Kit.ActionButton {
                    objectName: "routineCreate"
                    Layout.preferredWidth: 128
                    Layout.maximumWidth: 128
                    fullWidth: true
                    kind: Kit.PillButtonStyle.Primary
                    size: Kit.PillButtonStyle.Row
                    title: "Add routine"
                    enabled: root.form ? root.form.canCreate : false
                    theme: root.theme
                    onClicked: root.form.create()
                }
            }
        }
    }
}
