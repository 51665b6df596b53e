import QtQuick
import Qv.Kit as Kit

// A footer button of the agent editor: 124 wide when primary, 88 when secondary, whatever
// its title.
Kit.ActionButton {
    id: root
    objectName: "editorButton"
    property bool primary: true
    kind: primary ? Kit.PillButtonStyle.Primary : Kit.PillButtonStyle.Secondary
    size: Kit.PillButtonStyle.Row
    fullWidth: true
    implicitWidth: primary ? 124 : 88
    width: implicitWidth
    Accessible.role: Accessible.Button
    Accessible.name: title
}
