import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit

// The agent screens' pill button: 96 wide when primary, 76 when secondary.
Kit.ActionButton {
    id: root
    property bool primary: true
    kind: primary ? Kit.PillButtonStyle.Primary : Kit.PillButtonStyle.Secondary
    size: Kit.PillButtonStyle.Row
    fullWidth: true
    implicitWidth: primary ? 96 : 76
    width: implicitWidth
    // Its own width in a row too: the label fills the pill, the pill does not fill the row.
    Layout.fillWidth: false
    Layout.maximumWidth: implicitWidth
}
