import QtQuick
import Qv.Kit as Kit
import Qv.Window

// Stands in for the particle splash until it exists: the window's title and the launch
// caption over the background, draggable, announcing its reveal and its end shortly after it
// appears so that the hand-over below it runs as it will with the real splash.
Rectangle {
    id: root
    required property Kit.ThemePalette theme
    required property WindowChromeConfigurator chrome
    property bool captionIsClaim: true
    property string captionStatus
    property string title
    signal prepareReveal()
    signal finished()

    color: theme.background

    WindowDragHandle {
        anchors.fill: parent
        chrome: root.chrome
    }
    Column {
        anchors.centerIn: parent
        spacing: 10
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
            objectName: "splashCaption"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: root.captionIsClaim ? "" : root.captionStatus
            color: root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
        }
    }
    Timer {
        interval: 350
        running: true
        onTriggered: root.prepareReveal()
    }
    Timer {
        interval: 600
        running: true
        onTriggered: root.finished()
    }
}
