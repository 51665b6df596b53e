import QtQuick
import Qv.Kit as Kit
import Qv.PaneArea
import Qv.PaneCanvas
import Qv.Panes

// The pane area of one workspace: the pane canvas of its active tab, or, while it has no
// tab, the empty-workspace view. It carries the workspace's pane key commands (live only
// while it is visible in the active window) and the close confirmations.
Item {
    id: root
    // The workspace shown and the store of live pane sessions.
    property var workspace
    property QtObject store: null
    // Whether the creator shows this pane area.
    property bool isVisible: true
    // Whether the creator offers the launch wizard; `configure` opens it.
    property bool hasConfigure: false
    // The pane drag controller the canvas reports to; the area's own unless the creator
    // shares one with its sidebar and root overlay.
    property PaneDragController paneDrag: ownDrag
    // Which agent tools are installed; the application's shared record when none is given.
    property QtObject availability: null
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property alias area: paneArea
    signal configure()

    TerminalPaneAreaModel {
        id: paneArea
        objectName: "paneArea"
        workspace: root.workspace
        store: root.store
        isVisible: root.isVisible
        availability: root.availability
        hasConfigure: root.hasConfigure
        onScreen: root.visible && root.Window.active
        onConfigureRequested: root.configure()
    }

    Component.onCompleted: paneArea.appear()

    PaneDragController { id: ownDrag }
    PaneDragEventTap { id: dragTap }

    PaneKeyCommands {
        anchors.centerIn: parent
        area: paneArea
    }

    Loader {
        id: content
        objectName: "paneAreaContent"
        anchors.fill: parent
        sourceComponent: paneArea.hasTabs ? paneCanvas : emptyWorkspace
    }

    Component {
        id: paneCanvas
        PaneCanvas {
            store: root.store
            workspace: root.workspace
            isWorkspaceVisible: root.isVisible
            drag: root.paneDrag
            tap: dragTap
            fontSize: paneArea.fontSize
            contentZoom: paneArea.contentZoom
            theme: root.theme
            Component.onCompleted: paneArea.attachCanvas(model)
        }
    }

    Component {
        id: emptyWorkspace
        EmptyWorkspaceView {
            area: paneArea
            hasConfigure: root.hasConfigure
            theme: root.theme
            onConfigure: root.configure()
        }
    }

    CloseConfirmationDialog {
        objectName: "closePaneDialog"
        anchors.fill: parent
        confirmation: paneArea.closePane
        theme: root.theme
    }
    CloseConfirmationDialog {
        objectName: "closeTabDialog"
        anchors.fill: parent
        confirmation: paneArea.closeTab
        theme: root.theme
    }
}
