import QtQuick
import Qv.Kit
import Qv.Chat

// The chat work mode: the shown general chat's headline or transcript with the composer,
// or a clear area while there is none (the model asks the owner for one). The chats the
// user archived sit in a narrow column at the leading edge while there are any.
Item {
    id: root
    objectName: "chatModePane"
    required property ChatModePaneModel model
    property ThemePalette theme: Theme.palette
    // The owner keeps the pane while another work mode shows: coming back is appearing
    // again, so a chat archived or deleted meanwhile gets a fresh one in its place.
    property bool shown: true

    Component.onCompleted: if (root.shown) root.model.appear()
    onShownChanged: if (root.shown) root.model.appear()

    TranscriptClock { id: transcriptClock }

    ArchivedChatsSection {
        id: archivedSection
        x: 12
        y: 4
        width: 232
        model: root.model.archived
        theme: root.theme
        openMenu: function(threadID, point, window, source) {
            root.model.openArchivedMenu(threadID, point, window, source, root.theme)
        }
    }

    ComposerHost {
        id: host
        anchors.fill: parent
        anchors.leftMargin: archivedSection.shown ? archivedSection.width + 24 : 0
        visible: root.model.hasChat
        embedding: ComposerHostState.Chat
        isDraft: root.model.isDraft
        hero: Component {
            Item {
                implicitHeight: headline.implicitHeight
                ChatDraftHeadline {
                    id: headline
                    theme: root.theme
                }
            }
        }
        transcript: Component {
            ChatTranscriptView {
                transcript: root.model.transcript
                clock: transcriptClock
                theme: root.theme
            }
        }
        composer: ChatComposerView {
            composer: root.model.composer
            theme: root.theme
        }
    }
}
