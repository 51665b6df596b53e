import QtQuick
import Qv.Kit
import Qv.Files

// The one-line bar under a preview: name, picture size and file size.
Item {
    id: root

    property string text
    property ThemePalette theme: Theme.palette

    implicitHeight: 22
    height: 22
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    Rectangle {
        objectName: "captionRule"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: root.theme.separator
    }
    Text {
        objectName: "captionText"
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        verticalAlignment: Text.AlignVCenter
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        color: root.theme.textFaint
        font.family: Theme.monospaceFontFamily
        font.pointSize: Theme.fontPointSize(9.5)
    }
}
