import QtQuick
import Qv.Kit
import Qv.Chat

// The round send button of the composer footer. Disabled (the draft cannot be sent) it takes
// no click and shows no pointing hand.
Item {
    id: root
    objectName: "sendButton"
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    readonly property FooterButtonStyle look: style
    signal clicked()

    implicitWidth: 32
    implicitHeight: 32

    Accessible.role: Accessible.Button
    Accessible.name: style.accessibleName
    Accessible.onPressAction: if (root.enabled) root.clicked()

    FooterButtonStyle {
        id: style
        kind: FooterButtonStyle.Send
        theme: root.theme
        enabled: root.enabled
        hovering: area.containsMouse
    }
    readonly property var enableSpring: SpringMotion.parameters(0.16, 0.85)
    readonly property var hoverSpring: SpringMotion.parameters(0.15, 0.85)

    Rectangle {
        objectName: "sendCircle"
        anchors.fill: parent
        radius: width / 2
        antialiasing: true
        color: style.fillColor
        scale: style.scale
        Behavior on color {
            enabled: !Theme.reduceMotion
            ColorAnimation { duration: 160; easing.type: Easing.OutCubic }
        }
        Behavior on scale {
            enabled: !Theme.reduceMotion
            SpringAnimation { spring: root.hoverSpring.spring; damping: root.hoverSpring.damping; epsilon: root.hoverSpring.epsilon }
        }
        SymbolIcon {
            anchors.centerIn: parent
            width: 13
            height: 13
            name: style.symbol
            color: style.contentColor
            lineWidth: 3
        }
    }
    RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: width / 2
        enabled: root.enabled
        pointerHost: root.pointerHost
        onClicked: root.clicked()
    }
    HelpTip {
        theme: root.theme
        text: style.help
        shown: area.containsMouse
    }
}
