import QtQuick
import Qv.Kit

// The invitation above an empty conversation's composer. It never wraps: a narrow pane
// shrinks it to 0.7 of its size, then cuts it short.
Item {
    id: root
    objectName: "draftHeroHeadline"
    property ThemePalette theme: Theme.palette
    implicitHeight: headline.implicitHeight
    implicitWidth: Math.min(headline.implicitWidth, 720)

    Text {
        id: headline
        width: Math.min(root.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        text: "What should we build?"
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        maximumLineCount: 1
        elide: Text.ElideRight
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: Theme.fontPointSize(26 * 0.7)
        color: root.theme.textPrimary
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(26)
        font.letterSpacing: -0.4
    }
}
