import QtQuick
import Qv.Kit
import Qv.Chat

// The chat work mode: the shown general chat's headline or transcript with the composer,
// or a clear area while there is none (the model asks the owner for one).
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

    ComposerHost {
        id: host
        anchors.fill: parent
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

    ChatSaveNotice {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        z: 2
        text: root.model.persistenceNotice
        theme: root.theme
    }
}
