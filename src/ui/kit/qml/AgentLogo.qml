import QtQuick
import Qv.Kit

// The one mark of a coding agent in the whole application: its logo picture for the
// current appearance, or its symbol in its tint, centred in a square of `size`.
AgentLogoMark {
    property real size: 16

    implicitWidth: size
    implicitHeight: size
    theme: Theme.palette
    Accessible.role: Accessible.Graphic
    Accessible.name: displayName
}
