import QtQuick
import Qv.Kit as Kit

// The workspace store's problem, under the section header until the user dismisses it or
// the store clears it.
Rectangle {
    id: root
    property string text
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal dismissed()

    implicitHeight: message.implicitHeight + 16
    radius: 8
    color: Qt.rgba(root.theme.warning.r, root.theme.warning.g, root.theme.warning.b, 0.14)
    border.width: 1
    border.color: Qt.rgba(root.theme.warning.r, root.theme.warning.g, root.theme.warning.b, 0.45)
    antialiasing: true

    Text {
        id: message
        objectName: "noticeText"
        anchors { left: parent.left; leftMargin: 10; right: close.left; rightMargin: 4; top: parent.top; topMargin: 8 }
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.theme.textPrimary
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(11)
    }
    Kit.ChromeButton {
        id: close
        objectName: "noticeDismiss"
        anchors { right: parent.right; rightMargin: 4; top: parent.top; topMargin: 4 }
        icon: "xmark"
        help: "Dismiss"
        theme: root.theme
        onClicked: root.dismissed()
    }
}
