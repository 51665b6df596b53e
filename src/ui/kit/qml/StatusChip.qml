import QtQuick
import Qv.Kit

// A read-only status in the settings control column: a coloured dot and a short text on a
// 104 × 28 chip. A text too long for the chip is elided; the chip never grows.
Item {
    id: root
    property string text
    // The dot's colour only; the text keeps its own.
    property color color: theme.statusIdle
    property ThemePalette theme: Theme.palette

    implicitWidth: 104
    implicitHeight: 28

    Rectangle {
        objectName: "chipFill"
        anchors.fill: parent
        radius: 6
        color: root.theme.chipFill
        antialiasing: true
    }
    Row {
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            objectName: "chipDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: root.color
            antialiasing: true
        }
        Text {
            objectName: "chipText"
            anchors.verticalCenter: parent.verticalCenter
            // The chip's width less the dot, its spacing and a margin on either side.
            width: Math.min(implicitWidth, root.width - 6 - 6 - 2 * 8)
            text: root.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.theme.textSecondary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(12)
            font.weight: Font.Medium
        }
    }
}
