import QtQuick
import Qv.Kit
import Qv.Chat

// The round stop button that stands in for send while a turn runs.
Item {
    id: root
    objectName: "stopButton"
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    readonly property FooterButtonStyle look: style
    signal clicked()

    implicitWidth: 32
    implicitHeight: 32

    Accessible.role: Accessible.Button
    Accessible.name: style.accessibleName
    Accessible.onPressAction: root.clicked()

    FooterButtonStyle {
        id: style
        kind: FooterButtonStyle.Stop
        theme: root.theme
        hovering: area.containsMouse
    }
    Rectangle {
        objectName: "stopCircle"
        anchors.fill: parent
        radius: width / 2
        antialiasing: true
        color: style.fillColor
        Rectangle {
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 1.5
            antialiasing: true
            color: style.contentColor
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
        theme: root.theme
        text: style.help
        shown: area.containsMouse
    }
}
