import QtQuick
import Qv.Kit as Kit

// The notification centre's card under the bell: its title, what waits for the user and
// the way to the notification settings.
Item {
    id: root
    objectName: "notificationCenter"
    property int unreadCount: 0
    property int needsInputCount: 0
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal openSettings()

    implicitWidth: 300
    implicitHeight: column.implicitHeight + 24

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10
        Item {
            width: parent.width
            height: 24
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Notifications"
                textFormat: Text.PlainText
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(13)
                font.weight: Font.DemiBold
            }
            Kit.ChromeButton {
                objectName: "notificationSettingsButton"
                anchors.right: parent.right
                icon: "gearshape"
                help: "Notification settings"
                theme: root.theme
                onClicked: root.openSettings()
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: root.unreadCount === 0 && root.needsInputCount === 0 ? "You're all caught up."
                : root.unreadCount + " unread · " + root.needsInputCount + " waiting for input"
            textFormat: Text.PlainText
            color: root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
        }
    }
}
