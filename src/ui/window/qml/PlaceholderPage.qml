import QtQuick
import Qv.Kit as Kit

// Holds the place of a part of the window that is not built yet: its name, faint, centred.
Item {
    id: root
    property Kit.ThemePalette theme: Kit.Theme.palette
    property string name

    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.name
        color: root.theme.textFaint
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(12)
    }
}
