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
        Kit.ActivitySpinner {
            objectName: "restoringSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 18
            height: 18
            color: root.theme.textSecondary
            running: root.visible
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
