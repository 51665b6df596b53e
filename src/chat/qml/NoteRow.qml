import QtQuick
import Qv.Kit

// A note of the transcript, such as "Stopped by you": faint text, nothing else.
Item {
    id: root
    objectName: "noteRow"
    property string text
    property ThemePalette theme: Theme.palette

    implicitWidth: 6 + label.implicitWidth
    implicitHeight: label.implicitHeight

    Text {
        id: label
        x: 6
        width: root.width - 6
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.theme.textFaint
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(11)
    }
}
