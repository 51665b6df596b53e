import QtQuick
import Qv.Kit as Kit
import Qv.Panes

// The topmost layer of the pane canvas during a pane drag: a marker over the dragged pane,
// a glowing highlight over the pane a drop would swap with (gliding from pane to pane), the
// ghost when no window-wide overlay draws it, and Escape to cancel. It takes no input:
// clicks, drags and hovers reach the panes beneath.
Item {
    id: root
    property var drag: null
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property alias model: overlay
    readonly property var spring: Kit.SpringMotion.parameters(0.22, 0.82)

    PaneDragOverlayModel {
        id: overlay
        controller: root.drag
        theme: root.theme
        rootLayer: false
    }

    Item {
        id: marks
        objectName: "dragMarks"
        anchors.fill: parent
        opacity: overlay.dragging ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { enabled: !Kit.Theme.reduceMotion; NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

        Rectangle {
            objectName: "sourceMarker"
            visible: overlay.hasSourceFrame
            x: overlay.sourceFrame.x
            y: overlay.sourceFrame.y
            width: overlay.sourceFrame.width
            height: overlay.sourceFrame.height
            radius: 14
            antialiasing: true
            color: Qt.alpha(root.theme.background, 0.38)
            border.width: 1
            border.color: Qt.alpha(root.theme.accent, 0.7)
        }

        Item {
            id: target
            objectName: "targetHighlight"
            // Glides from pane to pane while shown; appears in place.
            readonly property bool gliding: opacity > 0 && !Kit.Theme.reduceMotion
            x: overlay.targetFrame.x
            y: overlay.targetFrame.y
            width: overlay.targetFrame.width
            height: overlay.targetFrame.height
            opacity: overlay.hasTarget ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { enabled: !Kit.Theme.reduceMotion; NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
            Behavior on x { enabled: target.gliding; SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon } }
            Behavior on y { enabled: target.gliding; SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon } }
            Behavior on width { enabled: target.gliding; SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon } }
            Behavior on height { enabled: target.gliding; SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon } }

            Kit.SoftShadow {
                objectName: "targetGlow"
                anchors.fill: parent
                radius: 14
                blur: 18
                inside: true
                fillOpacity: 0.14
                strokeWidth: 2
                color: Qt.alpha(root.theme.accent, 0.38)
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                antialiasing: true
                color: Qt.alpha(root.theme.accent, 0.14)
                border.width: 2
                border.color: root.theme.accent
            }
        }
    }

    PaneDragGhostLayer {
        anchors.fill: parent
        model: overlay
        theme: root.theme
    }

    Shortcut {
        objectName: "cancelPaneDrag"
        sequence: "Escape"
        context: Qt.WindowShortcut
        enabled: overlay.dragging
        onActivated: overlay.cancel()
    }
}
