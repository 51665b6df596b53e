import QtQuick
import Qv.Kit as Kit
import Qv.Window

// Stands in for the welcome and sign-in screen until browser sign-in exists: the window's
// title on its background, draggable anywhere, revealed once the launch overlay is gone.
Item {
    id: root
    required property Kit.ThemePalette theme
    required property WindowChromeConfigurator chrome
    property bool reveal: false
    property string title

    Component.onCompleted: Perf.bodyEval("WelcomeView")
    onRevealChanged: Perf.bodyEval("WelcomeView")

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
        spacing: 8
        opacity: root.reveal ? 1 : 0
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: root.title
            color: root.theme.textPrimary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(22)
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Sign in to continue"
            color: root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(13)
        }
    }
}
