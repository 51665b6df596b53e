import QtQuick
import Qv.Kit
import Qv.Chat

// The agent's answer: its Markdown, nothing else (the item's attachments stay unshown).
Item {
    id: root
    objectName: "assistantRow"
    property string text
    property ThemePalette theme: Theme.palette
    // The part of the row in sight, in its own coordinates.
    property real viewportTop: 0
    property real viewportHeight: Infinity
    // Parts of the answer above the part in sight changed height by `delta`.
    signal shifted(real delta)

    implicitWidth: 320
    implicitHeight: markdown.implicitHeight

    ChatMarkdownView {
        id: markdown
        x: 4
        width: root.width - 8
        text: root.text
        theme: root.theme
        viewportTop: root.viewportTop - y
        viewportHeight: root.viewportHeight
        onShifted: delta => root.shifted(delta)
    }
}
