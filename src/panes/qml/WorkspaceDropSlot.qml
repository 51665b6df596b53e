import QtQuick
import Qv.Kit as Kit
import Qv.Panes

// The light over a sidebar workspace during a pane drag: faint when the workspace would
// take the pane ("armed"), strong with a glow under the pointer ("active"), nothing
// otherwise. It covers what it is laid over and takes no input.
Item {
    id: root
    property string highlight
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property alias look: look
    readonly property int fadeMs: Kit.Theme.reduceMotion ? 0 : 130

    WorkspaceDropSlotLook {
        id: look
        theme: root.theme
        highlight: root.highlight
    }
    Kit.SoftShadow {
        objectName: "slotGlow"
        anchors.fill: parent
        radius: 7
        blur: 10
        fillOpacity: 0.14
        strokeWidth: 1.5
        color: Qt.alpha(root.theme.accent, 0.26)
        opacity: root.highlight === "active" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: root.fadeMs; easing.type: Easing.OutQuad } }
    }
    Rectangle {
        objectName: "slotShape"
        anchors.fill: parent
        radius: 7
        antialiasing: true
        color: look.fill
        border.color: look.border
        border.width: look.borderWidth
        Behavior on color { ColorAnimation { duration: root.fadeMs; easing.type: Easing.OutQuad } }
        Behavior on border.color { ColorAnimation { duration: root.fadeMs; easing.type: Easing.OutQuad } }
    }

    Accessible.ignored: true
}
