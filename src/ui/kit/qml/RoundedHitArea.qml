import QtQuick
import Qv.Kit

// The click target of a rounded control: anywhere inside the rounded rectangle counts, the
// empty space between the control's pieces included, a cut corner does not. The pointer is
// the pointing hand over it while it is enabled, the arrow otherwise.
MouseArea {
    id: area
    property real radius: 0
    property int pointerHost: ClickablePointer.KeyWindow
    // False for a control that tracks the pointer but takes no click now: the arrow shows.
    property bool clickable: true

    hoverEnabled: true
    cursorShape: pointer.cursorShape
    containmentMask: RoundedRectMask {
        width: area.width
        height: area.height
        radius: area.radius
    }

    ClickablePointer {
        id: pointer
        objectName: "clickablePointer"
        clickable: area.clickable
        enabled: area.enabled
        host: area.pointerHost
        hovered: area.containsMouse
    }
}
