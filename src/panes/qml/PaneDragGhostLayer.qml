import QtQuick
import Qv.Kit as Kit
import Qv.Panes

// The ghost as an overlay places it: centred on the pointer, fading and scaling in from
// 0.92 when a drag starts and out again when it ends, following the pointer unanimated.
Item {
    id: root
    required property PaneDragOverlayModel model
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool shown: model.showsGhost
    readonly property alias ghost: ghost

    PaneDragGhostView {
        id: ghost
        objectName: "dragGhost"
        x: root.model.ghostCentre.x - width / 2
        y: root.model.ghostCentre.y - height / 2
        visible: opacity > 0
        opacity: root.shown ? 0.94 : 0
        scale: root.shown ? 1 : 0.92
        theme: root.theme
        title: root.model.ghostTitle
        agent: root.model.ghostAgent
        symbol: root.model.ghostSymbol
        livenessColor: root.model.livenessColor
        hintSymbol: root.model.hintSymbol
        isOverTarget: root.model.isOverTarget
        accessibleLabel: root.model.accessibleLabel
        Behavior on opacity { enabled: !Kit.Theme.reduceMotion; NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Behavior on scale { enabled: !Kit.Theme.reduceMotion; NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
}
