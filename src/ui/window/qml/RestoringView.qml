import QtQuick
import Qv.Kit as Kit
import Qv.Window

// Shown while the stored session is restored: a small spinner and a line, centred on the
// window's background, draggable anywhere.
Item {
    id: root
    required property Kit.ThemePalette theme
    required property WindowChromeConfigurator chrome

    Rectangle {
        anchors.fill: parent
        color: root.theme.background
        Behavior on color { enabled: !Kit.Theme.reduceMotion; ColorAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }
    WindowDragHandle {
        anchors.fill: parent
        chrome: root.chrome
    }
    Column {
        anchors.centerIn: parent
        spacing: 12
        // A small indeterminate spinner: eight dots fading round a circle.
        Item {
            objectName: "restoringSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 18
            height: 18
            Repeater {
                model: 8
                delegate: Rectangle {
                    required property int index
                    width: 3
                    height: 3
                    radius: 1.5
                    antialiasing: true
                    color: root.theme.textSecondary
                    opacity: 0.25 + 0.75 * index / 7
                    x: 7.5 + 7 * Math.cos(index * Math.PI / 4)
                    y: 7.5 + 7 * Math.sin(index * Math.PI / 4)
                }
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: root.visible && !Kit.Theme.reduceMotion
            }
        }
        Text {
            objectName: "restoringText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Restoring your session…"
            color: root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
        }
    }
}
