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
    CodeBlockHeader {
        id: header
        width: parent.width
        label: root.language.length > 0 ? root.language : "code"
        shown: root.hovering
        copyState: copyState
        theme: root.theme
        onCopyClicked: copyState.copy(root.code)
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
