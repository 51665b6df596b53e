import QtQuick
import Qv.Kit
import Qv.Chat
import Qv.AutoPilot

// The Auto popover's card: the mode list, the goal entry, the run as it goes, how it ended,
// or the sign-in notice, as its model says. Everything it does goes through the model.
ChatPanelChrome {
    id: root
    objectName: "autoPilotPopover"
    property alias model: popoverModel
    property alias controller: popoverModel.controller
    property alias authStore: popoverModel.authStore
    property alias agent: popoverModel.agent
    signal dismissRequested()

    width: 320
    implicitHeight: body.implicitHeight + 24
    height: implicitHeight
    focus: true
    Keys.onEscapePressed: root.dismissRequested()

    AutoPilotPopoverModel { id: popoverModel }

    // Clicks on the card's padding stay on the card.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

    component Caption: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: root.theme.textSecondary
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(11)
    }
    component Note: Caption {
        color: root.theme.textFaint
        font.pointSize: Theme.fontPointSize(10)
    }

    Column {
        id: body
        x: 12; y: 12
        width: root.width - 24
        spacing: 8

        // Mode list.
        Column {
            objectName: "modeList"
            visible: popoverModel.contentName === "modeList"
            width: parent.width
            spacing: 6
            Row {
                spacing: 6
                AgentLogo { agent: popoverModel.agent; size: 14; theme: root.theme; anchors.verticalCenter: parent.verticalCenter }
                Caption { width: body.width - 20; text: popoverModel.pickPrompt; color: root.theme.textPrimary }
            }
            Repeater {
                model: popoverModel.modes
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    objectName: "mode-" + modelData.mode
                    width: body.width
                    opacity: popoverModel.signingBackIn ? 0.5 : 1
                    height: rowText.implicitHeight + 12
                    radius: 6
                    color: rowArea.containsMouse ? root.theme.selectedFill : "transparent"
                    SymbolIcon {
                        x: 8; y: 8; width: 12; height: 12
                        name: row.modelData.icon
                        color: root.theme.textSecondary
                        lineWidth: 2.5
                    }
                    Column {
                        id: rowText
                        x: 28; y: 6
                        width: parent.width - 36
                        Text {
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            color: root.theme.textPrimary
                            font.family: Theme.systemFontFamily
                            font.pointSize: Theme.fontPointSize(12)
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            text: row.modelData.summary
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: root.theme.textSecondary
                            font.family: Theme.systemFontFamily
                            font.pointSize: Theme.fontPointSize(10.5)
                        }
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        enabled: !popoverModel.signingBackIn
                        hoverEnabled: true
                        onClicked: popoverModel.pickMode(row.modelData.mode)
                    }
                }
            }
            Note { text: popoverModel.creditNote() }
            Note { objectName: "modeDisclosure"; text: popoverModel.disclosure() }
        }

        // Goal entry.
        Column {
            objectName: "goalEntry"
            visible: popoverModel.contentName === "goalEntry"
            width: parent.width
            spacing: 8
            // The editor item itself is no focus scope: its text edit must take the keys.
            onVisibleChanged: if (visible) goalEditor.textEdit.forceActiveFocus()
            Component.onCompleted: if (visible) goalEditor.textEdit.forceActiveFocus()
            Caption { text: popoverModel.goalPrompt }
            Rectangle {
                width: parent.width
                height: popoverModel.editorBoxHeight + 12
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: goalEditor.textEdit.activeFocus ? root.theme.accent : root.theme.blockStroke
                ChatTextEditor {
                    id: goalEditor
                    objectName: "goalEditor"
                    x: 8; y: 6
                    width: parent.width - 16
                    height: popoverModel.editorBoxHeight
                    composer: popoverModel.composer
                    theme: root.theme
                }
                Text {
                    x: 8; y: 6
                    visible: popoverModel.draft.length === 0
                    text: "Describe the goal…"
                    color: root.theme.textFaint
                    font: goalEditor.textEdit.font
                }
                // A goal is words: dragged files and text are refused here, not typed in.
                DropArea {
                    objectName: "goalDropArea"
                    anchors.fill: parent
                    onEntered: (drag) => drag.accepted = false
                }
            }
            AutoPilotEngageChord {
                target: goalEditor.textEdit
                onTriggered: popoverModel.engageDraft()
            }
            Row {
                spacing: 8
                ActionButton {
                    objectName: "backButton"
                    kind: PillButtonStyle.Secondary
                    size: PillButtonStyle.Row
                    title: "Back"
                    theme: root.theme
                    onClicked: popoverModel.backToModes()
                }
                ActionButton {
                    objectName: "engageButton"
                    size: PillButtonStyle.Row
                    title: "Engage"
                    enabled: popoverModel.canEngage
                    theme: root.theme
                    onClicked: popoverModel.engageDraft()
                    HoverHandler { id: engageHover }
                    HelpTip { text: popoverModel.engageTooltip(); theme: root.theme; shown: engageHover.hovered }
                }
            }
            Note { text: popoverModel.creditNote() }
            Note { objectName: "goalDisclosure"; text: popoverModel.disclosure() }
        }

        // Running, done or stuck.
        Column {
            objectName: "runView"
            visible: popoverModel.contentName === "running"
                     || popoverModel.contentName === "done"
                     || popoverModel.contentName === "stuck"
            width: parent.width
            spacing: 8
            Row {
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12
                    name: popoverModel.modeIcon
                    color: root.theme.textSecondary
                    lineWidth: 2.5
                }
                Text {
                    text: popoverModel.modeTitle + (popoverModel.continuous ? " · continuous" : "")
                    textFormat: Text.PlainText
                    color: root.theme.textPrimary
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(12)
                    font.weight: Font.DemiBold
                }
            }
            Rectangle {
                objectName: "objectiveCard"
                visible: popoverModel.objectiveCard.length > 0
                width: parent.width
                height: cardText.implicitHeight + 16
                radius: 8
                color: root.theme.selectedFill
                Caption {
                    id: cardText
                    x: 8; y: 8
                    width: parent.width - 16
                    text: popoverModel.objectiveCard
                    color: root.theme.textPrimary
                }
            }
            Caption { objectName: "statusText"; visible: text.length > 0; text: popoverModel.statusText }
            Note { objectName: "progressCaption"; text: popoverModel.progressCaption }
            ActionButton {
                objectName: "stopButton"
                visible: popoverModel.contentName === "running"
                size: PillButtonStyle.Row
                kind: PillButtonStyle.Secondary
                title: "Stop"
                theme: root.theme
                onClicked: popoverModel.stop()
            }
            ActionButton {
                objectName: "endedButton"
                visible: popoverModel.contentName !== "running"
                size: PillButtonStyle.Row
                title: popoverModel.endedButtonLabel
                theme: root.theme
                onClicked: popoverModel.acknowledge()
            }
        }

        // Signed out.
        Caption {
            objectName: "signedOutNotice"
            visible: popoverModel.contentName === "signedOut"
            text: popoverModel.signedOutText()
            color: root.theme.textPrimary
        }
    }
}
