import QtQuick
import QtQuick.Controls as Controls
import Qv.Kit as Kit
import Qv.AgentPane

// The sheet in which a standing agent is made or changed: header, then the form and its
// footer, or for "Create with AI" the drafting stage in their place. Every rule is the
// editor's (an AgentProfileEditor); this only lays it out and forwards clicks and keys.
Item {
    id: root
    objectName: "agentProfileEditorView"
    property var editor: null
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool isEditing: editor ? editor.isEditing : false
    readonly property bool voiceOpen: editor ? editor.voiceOpen : false
    readonly property string saveTitle: isEditing ? "Save" : "Create Agent"

    focus: true
    Keys.onEscapePressed: {
        if (!root.editor)
            return
        if (root.voiceOpen)
            root.editor.closeVoice()
        else
            root.editor.cancel()
    }
    Shortcut {
        sequence: "Ctrl+Shift+Return"
        enabled: root.editor !== null && !root.voiceOpen && root.visible
        onActivated: root.editor.save()
    }
    Connections {
        target: root.editor
        function onFocusNameRequested() { nameInput.forceActiveFocus() }
    }
    Component.onCompleted: nameInput.forceActiveFocus()

    Column {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        Row {
            objectName: "editorHeader"
            x: 12
            width: parent.width - 24
            height: 28 + 24
            spacing: 10
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                radius: 6
                antialiasing: true
                color: root.theme.chipFill
                Kit.SymbolIcon {
                    anchors.centerIn: parent
                    width: 13
                    height: 13
                    name: root.isEditing ? "pencil" : "person.badge.plus"
                    color: root.theme.textSecondary
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28 - 24 - 20
                spacing: 1
                Text {
                    objectName: "editorTitle"
                    text: root.isEditing ? "Edit Agent" : "New Agent"
                    textFormat: Text.PlainText
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(13)
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    text: root.isEditing ? "Rename it, change what powers it, or rewrite its brief."
                                         : "A teammate you hand real work to. Name it, say what it's for, pick the engine."
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
            }
            Kit.ChromeButton {
                objectName: "editorClose"
                anchors.verticalCenter: parent.verticalCenter
                icon: "xmark"
                help: "Cancel (Esc)"
                theme: root.theme
                onClicked: root.editor.cancel()
            }
        }
        Rectangle { width: parent.width; height: 1; color: root.theme.blockStroke }
    }

    // The form and its footer.
    Item {
        id: formArea
        objectName: "editorForm"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        opacity: root.voiceOpen ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        Flickable {
            id: scroller
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: footerRule.top
            clip: true
            contentWidth: width
            contentHeight: form.height + 44
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: form
                y: 22
                width: Math.min(640, scroller.width - 48)
                x: (scroller.width - width) / 2
                spacing: 20

                AICreateRow {
                    objectName: "aiCreateRow"
                    visible: !root.isEditing
                    width: parent.width
                    theme: root.theme
                    onClicked: root.editor.openVoice()
                }
                FieldGroup {
                    label: "Name"
                    width: parent.width
                    theme: root.theme
                    Rectangle {
                        width: parent.width
                        height: 36
                        radius: 7
                        antialiasing: true
                        color: root.theme.blockFill
                        border.width: 1
                        border.color: nameInput.activeFocus ? root.theme.panelStroke : root.theme.blockStroke
                        Text {
                            anchors.fill: nameInput
                            verticalAlignment: Text.AlignVCenter
                            visible: nameInput.text === ""
                            text: "X content expert"
                            textFormat: Text.PlainText
                            color: root.theme.textFaint
                            font: nameInput.font
                        }
                        TextInput {
                            id: nameInput
                            objectName: "nameField"
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            verticalAlignment: TextInput.AlignVCenter
                            clip: true
                            text: root.editor ? root.editor.name : ""
                            color: root.theme.textPrimary
                            selectionColor: root.theme.selectedFill
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(13)
                            font.weight: Font.Medium
                            onTextEdited: root.editor.name = text
                            // The save chord is the shortcut's; a plain Return saves here.
                            Keys.onReturnPressed: (event) => { if (!(event.modifiers & Qt.ShiftModifier)) root.editor.save() }
                            Keys.onEnterPressed: (event) => { if (!(event.modifiers & Qt.ShiftModifier)) root.editor.save() }
                        }
                    }
                }
                FieldGroup {
                    label: "Powered by"
                    hint: "The engine that does the work. It decides how well tasks get executed, not what this agent is for."
                    width: parent.width
                    theme: root.theme
                    Grid {
                        id: chips
                        objectName: "engineGrid"
                        readonly property int columnCount: Math.max(1, Math.floor((width + 6) / (196 + 6)))
                        width: parent.width
                        columns: columnCount
                        columnSpacing: 6
                        rowSpacing: 6
                        Repeater {
                            model: root.editor ? root.editor.engineChoices : null
                            EngineChip {
                                width: (chips.width - (chips.columnCount - 1) * 6) / chips.columnCount
                                agent: model.agent
                                installed: model.installed
                                probed: model.probed
                                isSelected: model.selected
                                theme: root.theme
                                onClicked: root.editor.engine = model.agent
                            }
                        }
                    }
                }
                FieldGroup {
                    label: "Brief"
                    hint: "Optional, and worth writing. It leads the briefing on every turn \u2014 the job, the standards, the voice. Everything past this the agent learns on its own."
                    width: parent.width
                    theme: root.theme
                    Rectangle {
                        width: parent.width
                        height: Math.max(128, briefInput.implicitHeight + 12)
                        radius: 7
                        antialiasing: true
                        color: root.theme.blockFill
                        border.width: 1
                        border.color: root.theme.blockStroke
                        Text {
                            x: 12
                            y: 10
                            width: parent.width - 24
                            visible: briefInput.text === ""
                            text: "You write and schedule posts for our X account. Keep the brand voice: builders, ship, craft\u2026"
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: root.theme.textFaint
                            font: briefInput.font
                        }
                        TextEdit {
                            id: briefInput
                            objectName: "briefField"
                            x: 12
                            y: 10
                            width: parent.width - 24
                            height: parent.height - 20
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            text: root.editor ? root.editor.brief : ""
                            color: root.theme.textPrimary
                            selectionColor: root.theme.selectedFill
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(12.5)
                            onTextChanged: if (root.editor && text !== root.editor.brief) root.editor.brief = text
                        }
                    }
                }
            }
        }
        Rectangle { id: footerRule; anchors.bottom: footer.top; width: parent.width; height: 1; color: root.theme.blockStroke }
        Item {
            id: footer
            objectName: "editorFooter"
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            height: 28 + 24
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                EditorButton {
                    objectName: "cancelButton"
                    primary: false
                    title: "Cancel"
                    theme: root.theme
                    onClicked: root.editor.cancel()
                }
                AICreateButton {
                    visible: !root.isEditing
                    theme: root.theme
                    onClicked: root.editor.openVoice()
                }
                EditorButton {
                    id: saveButton
                    objectName: "saveButton"
                    title: root.saveTitle
                    enabled: root.editor ? root.editor.canSave : false
                    opacity: enabled ? 1 : 0.5
                    theme: root.theme
                    onClicked: root.editor.save()
                    HoverHandler { id: saveHover }
                    Kit.HelpTip {
                        text: root.saveTitle + " (Ctrl+Shift+Return)"
                        shown: saveHover.hovered
                        theme: root.theme
                    }
                }
            }
            // A refused save says why where the hint stood; the form keeps what was typed.
            Text {
                objectName: "footerHint"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: buttons.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                readonly property string error: root.editor ? root.editor.saveError : ""
                text: error !== "" ? error
                      : root.isEditing ? "What it remembers and the skills it wrote stay put."
                                       : "Only Claude Code and Codex can hold a chat \u2014 and only a chat carries memory and skills."
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: error !== "" ? root.theme.statusFailed : root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
            }
        }
    }

    AgentVoiceCreateStage {
        objectName: "voiceStage"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        editor: root.editor
        theme: root.theme
        opacity: root.voiceOpen ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    }
}
