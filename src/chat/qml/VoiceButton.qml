import QtQuick
import Qv.Kit
import Qv.Chat

// The round voice button: five bars on a disc whose colours follow the dictation phase, the
// bars following the microphone level while recording.
Item {
    id: root
    objectName: "voiceButton"
    required property VoiceControlsState voice
    property int pointerHost: ClickablePointer.KeyWindow
    readonly property bool hovered: area.containsMouse
    readonly property var hoverSpring: SpringMotion.parameters(0.15, 0.85)
    signal clicked()

    implicitWidth: 32
    implicitHeight: 32

    Accessible.role: Accessible.Button
    Accessible.name: voice.accessibleName
    Accessible.onPressAction: root.clicked()

    Rectangle {
        objectName: "voiceCircle"
        anchors.fill: parent
        radius: width / 2
        antialiasing: true
        color: root.voice.fillColor
        scale: root.voice.scale
        Behavior on color {
            enabled: !Theme.reduceMotion
            ColorAnimation { duration: 160; easing.type: Easing.OutCubic }
        }
        Behavior on scale {
            enabled: !Theme.reduceMotion
            SpringAnimation { spring: root.hoverSpring.spring; damping: root.hoverSpring.damping; epsilon: root.hoverSpring.epsilon }
        }
        Row {
            anchors.centerIn: parent
            spacing: 2.5
            Repeater {
                model: 5
                Rectangle {
                    required property int index
                    objectName: "voiceBar" + index
                    anchors.verticalCenter: parent.verticalCenter
                    width: 2.5
                    height: root.voice.barHeights[index]
                    radius: 1.25
                    antialiasing: true
                    color: root.voice.barColor
                    Behavior on height {
                        enabled: !Theme.reduceMotion
                        NumberAnimation { duration: 60 }
                    }
                }
            }
        }
    }
    RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: width / 2
        pointerHost: root.pointerHost
        onClicked: root.clicked()
    }
    HelpTip {
        theme: root.voice.theme
        text: root.voice.help
        shown: area.containsMouse
    }
}
