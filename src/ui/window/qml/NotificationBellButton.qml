import QtQuick
import Qv.Kit as Kit

// The bell of the title bar, with the number of unread notifications on it (in the warning
// colour while a request for input is open). A press calls `clicked`.
Item {
    id: root
    objectName: "notificationBell"
    property int unreadCount: 0
    property int needsInputCount: 0
    property bool isPresented: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal clicked()

    implicitWidth: 24
    implicitHeight: 24

    Kit.ChromeButton {
        anchors.fill: parent
        icon: "bell"
        help: "Notifications"
        isOn: root.isPresented
        theme: root.theme
        onClicked: root.clicked()
    }
    Rectangle {
        objectName: "bellBadge"
        visible: root.unreadCount > 0 || root.needsInputCount > 0
        x: parent.width - width + 3
        y: -2
        width: Math.max(height, count.implicitWidth + 6)
        height: 13
        radius: height / 2
        antialiasing: true
        color: root.needsInputCount > 0 ? root.theme.warning : root.theme.accent
        Text {
            id: count
            anchors.centerIn: parent
            text: Math.max(root.unreadCount, root.needsInputCount) > 99 ? "99+"
                : String(Math.max(root.unreadCount, root.needsInputCount))
            textFormat: Text.PlainText
            color: "white"
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(8)
            font.weight: Font.Bold
        }
    }
}
