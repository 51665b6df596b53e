import QtQuick
import Qv.Kit as Kit

// A footer button of the agent editor: 124 wide when primary, 88 when secondary, whatever
// its title; a title that does not fit ends in an ellipsis inside the pill.
Kit.ActionButton {
    id: root
    objectName: "editorButton"
    property bool primary: true
    kind: primary ? Kit.PillButtonStyle.Primary : Kit.PillButtonStyle.Secondary
    size: Kit.PillButtonStyle.Row
    fullWidth: true
    implicitWidth: primary ? 124 : 88
    width: implicitWidth
    label: Component {
        Text {
            text: root.title
            textFormat: Text.PlainText
            // A full-width pill has no side padding of its own; the text keeps clear of its ends.
            width: Math.min(implicitWidth, root.width - 20)
            elide: Text.ElideRight
            color: root.labelColor
            font: root.labelFont
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: title
}
