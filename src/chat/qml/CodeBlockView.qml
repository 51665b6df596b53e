import QtQuick
import Qv.Kit
import Qv.Chat

// One fenced code block: a slim header with the language and a copy button that shows only
// while the pointer is over the block (or while "Copied" shows), above the code as written,
// selectable and wrapped, never scrolled or cut.
Item {
    id: root
    objectName: "codeBlock"
    property string language: "code"
    property string code
    property ThemePalette theme: Theme.palette
    property alias copyState: copyState
    readonly property bool hovering: hover.hovered

    implicitWidth: 320
    implicitHeight: header.height + codeText.implicitHeight

    CodeCopyState { id: copyState }
    HoverHandler { id: hover }

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: root.theme.blockFill
    }
    // The header's top corners follow the block's; its bottom edge is square.
    RoundedEdgeRect {
        id: header
        width: parent.width
        height: 26
        edge: "top"
        radius: 7
        color: root.theme.chipFill
        Text {
            objectName: "codeLanguage"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: copyButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.language.length > 0 ? root.language : "code"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.theme.textFaint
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
            opacity: root.hovering || copyState.copied ? 1 : 0
            Row {
                id: copyLabel
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    name: copyState.copied ? "checkmark" : "doc.on.doc"
                    color: root.theme.textSecondary
                    lineWidth: 2.5
                }
                Text {
                    objectName: "copyText"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: copyState.copied ? "Copied" : "Copy"
                    color: root.theme.textSecondary
                    font.family: Theme.systemFontFamily
                    font.weight: Font.Medium
                    font.pointSize: Theme.fontPointSize(10.5)
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: copyState.copy(root.code)
            }
        }
    }
    TextEdit {
        id: codeText
        objectName: "codeText"
        anchors.top: header.bottom
        width: parent.width
        leftPadding: 12
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
        readOnly: true
        selectByMouse: true
        color: root.theme.textPrimary
        selectionColor: root.theme.selectedFill
        selectedTextColor: root.theme.textPrimary
        font.family: Theme.monospaceFontFamily
        font.pointSize: Theme.fontPointSize(11.5)
        // Fed rather than bound: a code block that grows while the answer streams lays out
        // only its new lines.
        PlainTextFeed {
            document: codeText.textDocument
            text: root.code
            extra: 2
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 7
        color: "transparent"
        border.width: 1
        border.color: root.theme.blockStroke
    }
}
