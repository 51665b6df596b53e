import QtQuick
import Qv.Kit as Kit
import Qv.Panes

// The grab bar over one divider of the pane canvas (input and cursor: DividerHandleArea).
// Its whole frame is hit area; the 2-point line shows only while it is hovered or dragged,
// fading in and out over 0.12 s.
//
//     DividerHandle {
//         x: divider.x; y: divider.y; width: divider.width; height: divider.height
//         axis: "vertical"; canvas: paneCanvas
//         onDrag: point => layout.moveDivider(divider, point)
//         onDragState: started => layout.setLiveResize(started)
//     }
DividerHandleArea {
    id: handle
    objectName: "dividerHandle"

    property Kit.ThemePalette theme: Kit.Theme.palette

    Rectangle {
        objectName: "dividerLine"
        readonly property bool upright: handle.axis === "vertical"
        anchors.centerIn: parent
        width: upright ? 2 : handle.width
        height: upright ? handle.height : 2
        radius: 1
        antialiasing: true
        color: handle.theme.textFaint
        opacity: handle.active ? 1 : 0
        Behavior on opacity {
            enabled: !Kit.Theme.reduceMotion
            NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }
}
