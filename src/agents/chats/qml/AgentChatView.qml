import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import QtQuick.Controls
import Qv.Kit as Kit
import Qv.Chat as Chat
import Qv.AgentChats

// A standing agent's chats: the narrow list of its chats at the leading edge and, beside it,
// the selected chat's headline or transcript with the composer. The model keeps the
// selection valid and carries every action to the chat store; this file lays it out.
Item {
    id: root
    objectName: "agentChatView"
    required property AgentChatModel model
    property Kit.ThemePalette theme: Kit.Theme.palette

    Component.onCompleted: root.model.appear()

    Chat.TranscriptClock { id: transcriptClock }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            objectName: "chatList"
            Layout.preferredWidth: 228
            Layout.maximumWidth: 228
            Layout.fillHeight: true
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 8
                Layout.topMargin: 10
                Layout.bottomMargin: 6
                spacing: 6
                Text {
                    text: "Chats"
                    textFormat: Text.PlainText
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                Kit.ChromeButton {
                    objectName: "newChatButton"
                    icon: "square.and.pencil"
                    help: root.model.newChatHelp
                    theme: root.theme
                    onClicked: root.model.startNewChat()
                }
            }

            ListView {
                id: list
                objectName: "threadList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                leftMargin: 8
                rightMargin: 8
                bottomMargin: 8
                spacing: 2
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.model.threads
                delegate: ThreadRow {
                    id: row
                    required property var model
                    width: list.width - list.leftMargin - list.rightMargin
                    title: row.model.title
                    places: row.model.places
                    hasRoutine: row.model.hasRoutine
                    status: row.model.status
                    age: row.model.age
                    startedAt: row.model.startedAt
                    hasStart: row.model.hasStart
                    isSelected: row.model.isSelected
                    theme: root.theme
                    onSelectRequested: root.model.selectThread(row.model.key)
                    onMenuRequested: function(point) {
                        root.model.openRowMenu(row.model.key, point, root.Window.window, row, root.theme)
                    }
                }
                Text {
                    objectName: "emptyList"
                    visible: list.count === 0
                    width: list.width - 16
                    topPadding: 24
                    bottomPadding: 24
                    leftPadding: 12
                    rightPadding: 12
                    text: "No chats yet."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: root.theme.blockStroke
        }

        Chat.ComposerHost {
            id: host
            objectName: "chatArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.model.hasSelection
            embedding: Chat.ComposerHostState.Chat
            isDraft: root.model.isDraft
            hero: Component {
                Item {
                    implicitHeight: headline.implicitHeight
                    Chat.DraftHeroHeadline {
                        id: headline
                        width: parent.width
                        theme: root.theme
                    }
                }
            }
            transcript: Component {
                Chat.ChatTranscriptView {
                    transcript: root.model.transcript
                    clock: transcriptClock
                    theme: root.theme
                }
            }
            composer: Chat.ChatComposerView {
                composer: root.model.composer
                theme: root.theme
            }
        }
    }

    Chat.ChatSaveNotice {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12; leftMargin: 240 }
        z: 2
        text: root.model.persistenceNotice
        theme: root.theme
    }

    Kit.ConfirmationSheet {
        id: renameSheet
        objectName: "renameSheet"
        anchors.fill: parent
        theme: root.theme
        cardWidth: 320
        namePrefix: "rename"
        shown: root.model.isRenaming
        title: "Rename Chat"
        message: "Chats are named from their first prompt until you rename them."
        confirmTitle: "Rename"
        onConfirmed: root.model.commitRename()
        onCancelled: root.model.endRename()
        // After the card took focus for the sheet's own keys. The whole title is selected from
        // its end back to its start, so typing replaces it and a long one shows its beginning.
        onShownChanged: if (shown) Qt.callLater(() => {
            field.forceActiveFocus()
            field.select(field.length, 0)
        })
        Controls.TextField {
            id: field
            objectName: "renameField"
            width: parent.width
            placeholderText: "Title"
            text: root.model.renameText
            onTextEdited: root.model.renameText = text
            onAccepted: root.model.commitRename()
            color: root.theme.textPrimary
            placeholderTextColor: root.theme.textFaint
            selectionColor: root.theme.selectedFill
            selectedTextColor: root.theme.textPrimary
            selectByMouse: true
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            background: Rectangle {
                implicitHeight: 28
                radius: 6
                color: root.theme.background
                border.width: 1
                border.color: field.activeFocus ? root.theme.accent : root.theme.panelStroke
            }
            Accessible.name: "Title"
        }
    }
}
