import QtQuick
import Qv.Kit as Kit
import Qv.Panes

// Above all of the window's content: draws the ghost of a pane drag wherever the pointer is,
// over the canvas and the sidebar alike, and registers itself as the controller's root
// overlay so the canvas overlay leaves the ghost to it. It takes no input.
Item {
    id: root
    property var drag: null
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property alias model: overlay

    PaneDragRootRegion {
        objectName: "rootRegion"
        anchors.fill: parent
        controller: root.drag
    }
    PaneDragOverlayModel {
        id: overlay
        controller: root.drag
        theme: root.theme
        rootLayer: true
    }
    PaneDragGhostLayer {
        anchors.fill: parent
        model: overlay
        theme: root.theme
    }
}
