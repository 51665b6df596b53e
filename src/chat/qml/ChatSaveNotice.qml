import QtQuick
import Qv.Kit

// The chat store's load or save problem, in the warning colours, for as long as the store
// reports it; the store clears it with its next good save, so there is nothing to dismiss.
Rectangle {
    id: root
    objectName: "chatSaveNotice"
    property string text
    property ThemePalette theme: Theme.palette

    visible: text.length > 0
    implicitHeight: visible ? message.implicitHeight + 16 : 0
    radius: 8
    color: Qt.tint(root.theme.background, Qt.rgba(root.theme.warning.r, root.theme.warning.g, root.theme.warning.b, 0.16))
    border.width: 1
    border.color: Qt.rgba(root.theme.warning.r, root.theme.warning.g, root.theme.warning.b, 0.45)
    antialiasing: true
    Accessible.role: Accessible.AlertMessage
    Accessible.name: root.text

    Text {
        id: message
        objectName: "chatSaveNoticeText"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8; leftMargin: 10; rightMargin: 10 }
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.theme.textPrimary
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(11)
    }
}
