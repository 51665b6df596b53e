import QtQuick
import Qv.Kit as Kit

// In place of a page that failed to load (the engine's own error page is not shown): what
// went wrong, in a sentence, and a way to try again.
Item {
    id: root
    objectName: "browserFailureNotice"
    property string message
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal retry()

    Rectangle {
        anchors.fill: parent
        color: root.theme.background
    }
    // The page under the notice takes no clicks.
    MouseArea { anchors.fill: parent }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 12

        Kit.SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 29
            height: 29
            name: "wifi.exclamationmark"
            color: root.theme.warning
            lineWidth: 1.5
        }
        Column {
            width: parent.width
            spacing: 3
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Couldn't load this page"
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(13.5)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "failureMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: root.message
                color: root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11.5)
            }
        }
        Kit.ActionButton {
            objectName: "tryAgainButton"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: Kit.PillButtonStyle.Primary
            size: Kit.PillButtonStyle.Row
            theme: root.theme
            title: "Try again"
            onClicked: root.retry()
        }
    }
}
