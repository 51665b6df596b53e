import QtQuick
import Qv.Kit

// An error of the transcript, verbatim and selectable, in a tinted rounded box across the
// full width; a long text wraps and is never cut.
Item {
    id: root
    objectName: "errorRow"
    property string text
    property ThemePalette theme: Theme.palette

    implicitHeight: Math.max(icon.height, message.implicitHeight) + 18
    implicitWidth: 200

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(root.theme.statusFailed.r, root.theme.statusFailed.g, root.theme.statusFailed.b, 0.08)
        border.width: 1
        border.color: Qt.rgba(root.theme.statusFailed.r, root.theme.statusFailed.g, root.theme.statusFailed.b, 0.25)
        antialiasing: true
    }
    SymbolIcon {
        id: icon
        x: 12
        // On the first line's baseline: centred on the first line of the message.
        y: 9 + Math.max(0, (firstLine.height - height) / 2)
        width: 13
        height: 13
        name: "exclamationmark.circle"
        color: root.theme.statusFailed
        lineWidth: 2.25
    }
    FontMetrics {
        id: firstLine
        font: message.font
        readonly property real height: firstLine.lineSpacing
    }
    TextEdit {
        id: message
        objectName: "errorText"
        x: icon.x + icon.width + 8
        y: 9
        width: root.width - x - 12
        text: root.text
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        color: root.theme.textPrimary
        selectionColor: root.theme.selectedFill
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(12.5)
    }
}
