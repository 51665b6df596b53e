import QtQuick
import Qv.Kit
import Qv.Panes as Panes
import Qv.Files

// A files pane's code editor: the line-number gutter beside the text, the find bar over it.
// The document's text comes in through `text` and goes out through `textEdited`; the caret
// goes out through `caretChanged` a turn after it moves.
Item {
    id: root
    property string text
    property bool editable: true
    property real fontSize: 12
    property string language: "plain"
    property bool indentTabs: false
    property int indentWidth: 4
    property bool wrapsLines: true
    property ThemePalette theme: Theme.palette
    readonly property alias controller: controller
    readonly property alias textArea: textEdit
    readonly property alias gutter: gutter
    readonly property alias flickable: flick
    signal textEdited(string text)
    signal caretChanged(int line, int column, int selectionLength)

    FilesEditorController {
        id: controller
        editor: textEdit
        text: root.text
        editable: root.editable
        fontSize: root.fontSize
        language: root.language
        indentTabs: root.indentTabs
        indentWidth: root.indentWidth
        palette: root.theme
        wrapsLines: root.wrapsLines
        viewportY: flick.contentY
        viewportHeight: flick.height
        onTextEdited: (edited) => root.textEdited(edited)
        onCaretChanged: root.caretChanged(caretLine, caretColumn, selectionLength)
    }

    FilesFindBar {
        id: findBar
        objectName: "findBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        find: controller.find
        theme: root.theme
        controller: controller
        onClosed: textEdit.forceActiveFocus()
    }

    FilesGutter {
        id: gutter
        objectName: "gutter"
        controller: controller
        anchors.top: findBar.bottom
        anchors.bottom: parent.bottom
        width: Math.min(preferredWidth, Math.max(0, root.width / 3))
        background: root.theme.blockFill
        separator: root.theme.separator
    }

    Flickable {
        id: flick
        objectName: "editorScroll"
        anchors.top: findBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: gutter.right
        anchors.right: parent.right
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: Math.max(width, textEdit.width)
        contentHeight: textEdit.height
        interactive: false

        function ensureVisible(r) {
            if (contentX >= r.x)
                contentX = r.x
            else if (contentX + width <= r.x + r.width)
                contentX = r.x + r.width - width
            if (contentY >= r.y)
                contentY = r.y
            else if (contentY + height <= r.y + r.height)
                contentY = r.y + r.height - height
        }

        // The caret's whole line, all its wrapped rows, behind the text.
        Rectangle {
            objectName: "currentLineBand"
            visible: controller.bandVisible
            y: controller.bandY
            height: controller.bandHeight
            width: flick.contentWidth
            color: controller.currentLineFill
        }

        TextEdit {
            id: textEdit
            objectName: "codeText"
            // Without wrapping, as wide as its longest line. Its implicit width is never read:
            // reading it once has every change lay the whole text out twice, and a text of
            // no set width is laid out again whenever its widest line is measured.
            width: root.wrapsLines ? flick.width : Math.max(flick.width, contentWidth)
            height: Math.max(flick.height, implicitHeight)
            // A margin of the document, not padding: with padding the editor finds its
            // document narrower than itself after every change and lays all of it out again.
            textMargin: 6
            textFormat: TextEdit.PlainText
            wrapMode: root.wrapsLines ? TextEdit.Wrap : TextEdit.NoWrap
            readOnly: !root.editable || controller.loading
            selectByMouse: true
            persistentSelection: true
            tabStopDistance: fontMetrics.averageCharacterWidth * 4
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhMultiLine
            font.family: Theme.monospaceFontFamily
            font.pointSize: Theme.fontPointSize(root.fontSize)
            font.preferShaping: false
            font.kerning: false
            color: controller.plainColor
            selectionColor: controller.selectionColor
            selectedTextColor: controller.plainColor
            cursorDelegate: Rectangle {
                width: 1.5
                color: root.theme.accent
                visible: textEdit.activeFocus && textEdit.cursorVisible
            }
            Accessible.name: "Code editor"
            Keys.onPressed: (event) => { event.accepted = controller.handleKey(event.key, event.modifiers) }
            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
        }

        FontMetrics {
            id: fontMetrics
            font: textEdit.font
        }

        WheelHandler {
            onWheel: (event) => {
                const dy = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 3 * fontMetrics.height
                const dx = event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x / 120 * 3 * fontMetrics.height
                flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, flick.contentY - dy))
                flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, flick.contentX - dx))
            }
        }
    }

    // Dropped text goes in where it lands, while the pane takes drops at all.
    DropArea {
        anchors.fill: flick
        enabled: Panes.PaneDropTargetsEnabledKey.enabled && root.editable && !controller.loading
        keys: ["text/plain"]
        onDropped: (drop) => {
            if (!drop.hasText)
                return
            const at = textEdit.positionAt(drop.x + flick.contentX, drop.y + flick.contentY)
            textEdit.insert(at, drop.text)
            drop.acceptProposedAction()
        }
    }

    // A thin scroll indicator, shown while the text is taller than the view.
    Rectangle {
        visible: flick.contentHeight > flick.height
        anchors.right: parent.right
        y: flick.y + flick.visibleArea.yPosition * flick.height
        width: 4
        height: Math.max(16, flick.visibleArea.heightRatio * flick.height)
        radius: 2
        color: root.theme.textFaint
        opacity: 0.5
    }
}
