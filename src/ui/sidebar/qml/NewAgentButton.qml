import QtQuick
import Qv.Kit as Kit

// The agents list's way to its first agent: a primary pill "New Agent" with a plus, 128
// wide whatever the sidebar's width, centred where it is placed.
Kit.ActionButton {
    objectName: "newAgentButton"
    width: 128
    kind: Kit.PillButtonStyle.Primary
    size: Kit.PillButtonStyle.Row
    fullWidth: true
    title: "New Agent"
    icon: "plus"
}
