import QtQuick
import Qv.Kit
import Qv.Chat

// The composer's multi-line editor: plain text in a scroll area without a scrollbar, its
// draft, caret, height and focus tied to the composer by the router, which also routes
// Return, Shift+Return, the mention keys, input method compositions and pastes.
Flickable {
    id: root
    objectName: "chatTextEditor"
    required property ComposerViewModel composer
    property ThemePalette theme: Theme.palette
    property alias textEdit: edit
    property color caretColor: theme.accent

    clip: true
    contentWidth: width
    contentHeight: edit.height
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    interactive: contentHeight > height

    function ensureVisible(r) {
        if (contentY >= r.y)
            contentY = r.y
        else if (contentY + height <= r.y + r.height)
            contentY = r.y + r.height - height
    }

    TextEdit {
        id: edit
        objectName: "composerTextEdit"
        width: root.width
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        color: root.theme.textPrimary
        selectionColor: root.theme.selectedFill
        selectedTextColor: root.theme.textPrimary
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(14.5)
        Accessible.name: "Message"
        onCursorRectangleChanged: root.ensureVisible(cursorRectangle)

        cursorDelegate: Rectangle {
            id: caret
            width: 1.5
            color: root.caretColor
            visible: edit.activeFocus && edit.cursorVisible
            // Blinks at the application's flash time, which is 0 once the user has left the
            // window alone: the caret then stays shown and the window draws nothing.
            SequentialAnimation on opacity {
                running: edit.activeFocus && edit.visible && !Theme.reduceMotion && Qt.styleHints.cursorFlashTime > 0
                loops: Animation.Infinite
                onRunningChanged: if (!running) caret.opacity = 1
                PropertyAction { value: 1 }
                PauseAnimation { duration: 530 }
                PropertyAction { value: 0 }
                PauseAnimation { duration: 530 }
            }
        }
    }

    ChatTextEditorRouter {
        editor: edit
        composer: root.composer
    }
}
