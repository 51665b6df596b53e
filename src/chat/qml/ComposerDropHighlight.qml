import QtQuick
import Qv.Kit

// Over the composer card while files are dragged over it: an accent wash with a badge in its
// middle. It takes no pointer input and is not announced.
Rectangle {
    id: root
    objectName: "composerDropHighlight"
    property ThemePalette theme: Theme.palette

    radius: 12
    antialiasing: true
    color: Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, 0.1)
    Accessible.ignored: true
    enabled: false

    Rectangle {
        anchors.centerIn: parent
        width: badge.implicitWidth + 20
        height: badge.implicitHeight + 12
        radius: height / 2
        antialiasing: true
        color: root.theme.isDark ? Qt.rgba(28 / 255, 28 / 255, 28 / 255, 1) : "white"

        Row {
            id: badge
            anchors.centerIn: parent
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                name: "paperclip"
                color: root.theme.textPrimary
            }
            Text {
                objectName: "dropBadgeText"
                anchors.verticalCenter: parent.verticalCenter
                text: "Drop files or images"
                textFormat: Text.PlainText
                color: root.theme.textPrimary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(12)
                font.weight: Font.DemiBold
            }
        }
    }
}
