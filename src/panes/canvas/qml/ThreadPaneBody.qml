import QtQuick
import Qv.Kit as Kit
import Qv.Chat
import Qv.PaneCanvas

// The conversation area of a thread pane: the headline with the composer under it while
// the conversation is blank, then the transcript with the composer docked at its foot. A
// click anywhere in it focuses the pane while the pane is on screen.
Item {
    id: root
    objectName: "threadPaneBody"
    property ThreadPaneModel model
    property bool isVisible: true
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal focusRequested()

    MouseArea {
        objectName: "threadClickReporter"
        anchors.fill: parent
        enabled: root.isVisible
        onClicked: root.focusRequested()
    }
    Rectangle {
        anchors.fill: parent
        color: root.theme.background
    }
    TranscriptClock { id: transcriptClock }

    ComposerHost {
        id: host
        anchors.fill: parent
        embedding: ComposerHostState.Thread
        isDraft: root.model ? root.model.isDraft : true
        hero: Component {
            Column {
                objectName: "threadDraftHeadline"
                spacing: 8
                readonly property string room: host.metrics.room
                Text {
                    width: Math.min(parent.width, 560)
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "What are we shipping in " + (root.model ? root.model.workspaceName : "") + "?"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    readonly property real size: parent.room === "cramped" ? 15.5 : parent.room === "tight" ? 18 : 22
                    minimumPointSize: Kit.Theme.fontPointSize(size * 0.7)
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(size)
                    font.letterSpacing: -0.3
                }
                Text {
                    width: Math.min(parent.width, 560)
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Say the change. The agent works in the folder; you read along here."
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(parent.room === "cramped" ? 11 : parent.room === "tight" ? 11.5 : 12.5)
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
