import QtQuick
import Qv.Kit
import Qv.Chat

// Dictation into the composer: the round voice button and, after a failure, its message.
// It follows the window's one dictation controller; `transcript` carries the recognised
// text to the composer.
Row {
    id: root
    objectName: "voiceControls"
    property DictationController dictation: null
    property color surface: "transparent"
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    readonly property VoiceControlsState voice: voiceState
    signal transcript(string text)

    spacing: 8
    height: 32

    VoiceControlsState {
        id: voiceState
        dictation: root.dictation
        theme: root.theme
        surface: root.surface
        hovering: button.hovered
        transcriptSink: function(text) { root.transcript(text) }
    }

    Text {
        objectName: "voiceError"
        anchors.verticalCenter: parent.verticalCenter
        visible: opacity > 0
        opacity: voiceState.errorMessage !== "" ? 1 : 0
        text: voiceState.errorMessage
        textFormat: Text.PlainText
        maximumLineCount: 1
        color: root.theme.statusFailed
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(10.5)
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 160; easing.type: Easing.OutCubic }
        }
    }
    VoiceButton {
        id: button
        anchors.verticalCenter: parent.verticalCenter
        voice: voiceState
        pointerHost: root.pointerHost
        onClicked: voiceState.toggleDictation()
    }
}
