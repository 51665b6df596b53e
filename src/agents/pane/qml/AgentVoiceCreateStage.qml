import QtQuick
import Qv.Kit as Kit
import Qv.AgentPane

// The drafting stage of a new agent, typed: what the agent is for goes in one sentence, a
// name and brief are drafted from it and fill the form. Its lines follow the editor's phase.
Item {
    id: root
    objectName: "agentVoiceCreateStage"
    property var editor: null
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property string phase: editor ? editor.stagePhase : "idle"
    readonly property bool typedEnabled: editor ? editor.typedEnabled : false

    function submit() {
        if (root.editor)
            root.editor.submitTyped(typed.text)
    }

    onVisibleChanged: if (visible) typed.forceActiveFocus()

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.top: parent.top
        anchors.bottom: footerRule.top
        spacing: 0

        Item { width: 1; height: Math.max(12, (parent.height - content.height) / 2) }
        Column {
            id: content
            width: parent.width
            spacing: 0
            Rectangle {
                objectName: "stageMark"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                radius: 28
                antialiasing: true
                color: root.phase === "error" ? Qt.rgba(root.theme.statusFailed.r, root.theme.statusFailed.g, root.theme.statusFailed.b, 0.15)
                                              : root.theme.chipFill
                Kit.SymbolIcon {
                    anchors.centerIn: parent
                    visible: root.phase !== "drafting"
                    width: 22
                    height: 22
                    name: "sparkles"
                    color: root.phase === "error" ? root.theme.statusFailed : root.theme.accent
                }
                Kit.ActivitySpinner {
                    anchors.centerIn: parent
                    visible: root.phase === "drafting"
                }
            }
            Item { width: 1; height: 18 }
            Text {
                objectName: "stageTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
                horizontalAlignment: Text.AlignHCenter
                text: root.editor ? root.editor.stageTitle : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(15)
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: 6 }
            Text {
                objectName: "stageSubtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(380, parent.width)
                horizontalAlignment: Text.AlignHCenter
                text: root.editor ? root.editor.stageSubtitle : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
            }
            Text {
                objectName: "stageTranscript"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(440, parent.width)
                topPadding: 14
                visible: text !== ""
                horizontalAlignment: Text.AlignHCenter
                text: root.editor ? root.editor.stageTranscript : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12.5)
                font.italic: true
            }
        }
        Item { width: 1; height: Math.max(12, (parent.height - content.height) / 2 - 34 - 22) }
        Rectangle {
            objectName: "typedRow"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(440, parent.width)
            height: 34
            radius: 7
            antialiasing: true
            color: root.theme.blockFill
            border.width: 1
            border.color: typed.activeFocus ? root.theme.panelStroke : root.theme.blockStroke
            Row {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8
                Kit.SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 11
                    name: "keyboard"
                    color: root.theme.textFaint
                }
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 11 - 8 - (arrow.visible ? 15 + 8 : 0)
                    height: parent.height
                    Text {
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: typed.text === ""
                        text: "Or type it \u2014 Weekly X recap in our brand voice"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: root.theme.textFaint
                        font: typed.font
                    }
                    TextInput {
                        id: typed
                        objectName: "typedField"
                        anchors.fill: parent
                        verticalAlignment: TextInput.AlignVCenter
                        clip: true
                        enabled: root.typedEnabled
                        color: root.theme.textPrimary
                        selectionColor: root.theme.selectedFill
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12.5)
                        Keys.onReturnPressed: root.submit()
                        Keys.onEnterPressed: root.submit()
                    }
                }
                Item {
                    id: arrow
                    objectName: "typedArrow"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: typed.text.replace(/^[ \t]+|[ \t]+$/g, "") !== ""
                    width: 15
                    height: 15
                    opacity: root.typedEnabled ? 1 : 0.4
                    Kit.SymbolIcon {
                        anchors.fill: parent
                        name: "arrow.up.circle.fill"
                        color: root.theme.accent
                    }
                    Kit.RoundedHitArea {
                        id: arrowArea
                        anchors.fill: parent
                        radius: 7.5
                        enabled: root.typedEnabled
                        onClicked: root.submit()
                    }
                    Kit.HelpTip {
                        text: "Draft from this (\u21A9)"
                        shown: arrowArea.containsMouse
                        theme: root.theme
                    }
                }
            }
        }
    }
    Rectangle { id: footerRule; anchors.bottom: footer.top; width: parent.width; height: 1; color: root.theme.blockStroke }
    Item {
        id: footer
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 28 + 24
        Text {
            objectName: "stageFootnote"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: back.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.editor ? root.editor.stageFootnote : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.theme.textFaint
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11)
        }
        EditorButton {
            id: back
            objectName: "backButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            primary: false
            title: "Back"
            theme: root.theme
            onClicked: root.editor.closeVoice()
            HoverHandler { id: backHover }
            Kit.HelpTip {
                text: "Back to the form (Esc)"
                shown: backHover.hovered
                theme: root.theme
            }
        }
    }
}
