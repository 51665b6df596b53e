import QtQuick
import Qv.Kit
import Qv.Chat

// The slim header of a code block or a large text: its label on the left, and a copy button
// that shows only while the pointer is over the block (`shown`) or while "Copied" shows.
// The top corners follow the block's; the bottom edge is square.
RoundedEdgeRect {
    id: header
    property string label
    property bool shown: false
    required property CodeCopyState copyState
    property ThemePalette theme: Theme.palette
    signal copyClicked()

    height: 26
    edge: "top"
    radius: 7
    color: theme.chipFill
    Text {
        objectName: "codeLanguage"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: copyButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: header.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: header.theme.textFaint
        font.family: Theme.monospaceFontFamily
        font.weight: Font.Medium
        font.pointSize: Theme.fontPointSize(10.5)
    }
    Item {
        id: copyButton
        objectName: "copyButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: copyLabel.implicitWidth
        height: parent.height
        opacity: header.shown || header.copyState.copied ? 1 : 0
        Row {
            id: copyLabel
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                name: header.copyState.copied ? "checkmark" : "doc.on.doc"
                color: header.theme.textSecondary
                lineWidth: 2.5
            }
            Text {
                objectName: "copyText"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: header.copyState.copied ? "Copied" : "Copy"
                color: header.theme.textSecondary
                font.family: Theme.systemFontFamily
                font.weight: Font.Medium
                font.pointSize: Theme.fontPointSize(10.5)
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: header.copyClicked()
        }
    }
}
