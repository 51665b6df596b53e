import QtQuick
import Qv.PaneArea

// The pane area's key commands: never drawn, one shortcut per row of its command table. A
// row that does not fire now (a disabled command, or a pane area hidden or in an inactive
// window) holds no shortcut, so it neither acts nor competes with another pane area's.
Item {
    id: root
    property TerminalPaneAreaModel area: null

    width: 0
    height: 0
    Accessible.ignored: true

    Repeater {
        model: root.area ? root.area.commands : null
        delegate: Item {
            id: command
            required property string name
            required property string sequence
            required property bool fires
            objectName: "command-" + name
            Shortcut {
                sequence: command.sequence
                context: Qt.WindowShortcut
                enabled: command.fires
                autoRepeat: false
                onActivated: root.area.trigger(command.name)
            }
        }
    }
}
