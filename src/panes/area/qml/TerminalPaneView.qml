import QtQuick
import Qv.Kit as Kit
import Qv.PaneArea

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
    // The canvas of the active tab, given the pane area's model as `area`.
    property Component canvas: null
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
        onScreen: root.visible && root.Window.active
    }

    PaneKeyCommands {
        anchors.centerIn: parent
        area: paneArea
    }

    Loader {
        id: content
        objectName: "paneAreaContent"
        anchors.fill: parent
        sourceComponent: paneArea.hasTabs ? (root.canvas ? root.canvas : canvasStandIn) : emptyWorkspace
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

    // Until the workspace's canvas is handed in, its tabs show on a plain pane surface.
    Component {
        id: canvasStandIn
        Kit.PaneSurface {
            objectName: "canvasStandIn"
            surfaceEnabled: root.isVisible
            theme: root.theme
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
