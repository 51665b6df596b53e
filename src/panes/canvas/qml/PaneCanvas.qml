import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// The panes of one workspace: every live pane as a cell in the frame its placement gives
// it (panes of other tabs stay, hidden, in their last frame), the divider handles of the
// active tab over them, and the drag overlay on top while nothing is fullscreen.
Item {
    id: paneCanvas
    objectName: "paneCanvas"

    property alias store: canvasModel.store
    property alias workspace: canvasModel.workspace
    property alias isWorkspaceVisible: canvasModel.isWorkspaceVisible
    property alias fullscreenPaneID: canvasModel.fullscreenPaneID
    property alias drag: canvasModel.drag
    property alias tap: canvasModel.tap
    property real fontSize: 13
    property real contentZoom: 1
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property PaneCanvasModel model: canvasModel

    PaneCanvasModel {
        id: canvasModel
        canvasWidth: paneCanvas.width
        canvasHeight: paneCanvas.height
    }
    Component.onCompleted: canvasModel.appear()
    Component.onDestruction: canvasModel.disappear()

    PaneDragKey.controller: canvasModel.drag

    PaneDragAnchor {
        anchors.fill: parent
        tap: canvasModel.tap
    }

    Repeater {
        model: canvasModel.cells
        delegate: Loader {
            id: slot
            required property string key
            required property string kind
            required property QtObject session
            required property string title
            required property bool isVisible
            required property bool isFocused
            required property bool isFullscreen
            required x
            required y
            required width
            required height
            z: 0
            clip: true
            sourceComponent: kind === "terminal" ? terminalCell
                             : kind === "browser" ? browserCell
                             : kind === "canvas" ? canvasPaneCell
                             : kind === "files" ? filesCell
                             : kind === "thread" ? threadCell
                             : placeholderCell

            Component {
                id: terminalCell
                TerminalPaneCell {
                    canvas: canvasModel
                    session: slot.session
                    store: canvasModel.store
                    workspace: canvasModel.workspace
                    isVisible: slot.isVisible
                    isFocused: slot.isFocused
                    isFullscreen: slot.isFullscreen
                    fontSize: paneCanvas.fontSize
                    contentZoom: paneCanvas.contentZoom
                    theme: paneCanvas.theme
                    onFocusRequested: canvasModel.focusPane(slot.key)
                    onToggleFullscreenRequested: canvasModel.toggleFullscreen(slot.key)
                    onSplitRequested: axis => canvasModel.splitPane(slot.key, axis)
                    onCloseRequested: canvasModel.closePane(slot.key)
                }
            }
            Component {
                id: browserCell
                BrowserPaneCell {
                    canvas: canvasModel
                    session: slot.session
                    store: canvasModel.store
                    workspace: canvasModel.workspace
                    isVisible: slot.isVisible
                    isFocused: slot.isFocused
                    isFullscreen: slot.isFullscreen
                    theme: paneCanvas.theme
                    onFocusRequested: canvasModel.focusPane(slot.key)
                    onToggleFullscreenRequested: canvasModel.toggleFullscreen(slot.key)
                    onSplitRequested: axis => canvasModel.splitPane(slot.key, axis)
                    onCloseRequested: canvasModel.closePane(slot.key)
                }
            }
            Component {
                id: canvasPaneCell
                CanvasPaneCell {
                    canvas: canvasModel
                    session: slot.session
                    store: canvasModel.store
                    workspace: canvasModel.workspace
                    isVisible: slot.isVisible
                    isFocused: slot.isFocused
                    isFullscreen: slot.isFullscreen
                    theme: paneCanvas.theme
                    onFocusRequested: canvasModel.focusPane(slot.key)
                    onToggleFullscreenRequested: canvasModel.toggleFullscreen(slot.key)
                    onSplitRequested: axis => canvasModel.splitPane(slot.key, axis)
                    onCloseRequested: canvasModel.closePane(slot.key)
                }
            }
            Component {
                id: filesCell
                FilesPaneCell {
                    canvas: canvasModel
                    session: slot.session
                    store: canvasModel.store
                    workspace: canvasModel.workspace
                    isVisible: slot.isVisible
                    isFocused: slot.isFocused
                    isFullscreen: slot.isFullscreen
                    theme: paneCanvas.theme
                    onFocusRequested: canvasModel.focusPane(slot.key)
                    onToggleFullscreenRequested: canvasModel.toggleFullscreen(slot.key)
                    onSplitRequested: axis => canvasModel.splitPane(slot.key, axis)
                    onCloseRequested: canvasModel.closePane(slot.key)
                }
            }
            Component {
                id: threadCell
                ThreadPaneCell {
                    canvas: canvasModel
                    session: slot.session
                    store: canvasModel.store
                    workspace: canvasModel.workspace
                    isVisible: slot.isVisible
                    isFocused: slot.isFocused
                    isFullscreen: slot.isFullscreen
                    theme: paneCanvas.theme
                    onFocusRequested: canvasModel.focusPane(slot.key)
                    onToggleFullscreenRequested: canvasModel.toggleFullscreen(slot.key)
                    onSplitRequested: axis => canvasModel.splitPane(slot.key, axis)
                    onCloseRequested: canvasModel.closePane(slot.key)
                }
            }
            Component {
                id: placeholderCell
                PlaceholderPaneCell {
                    kind: slot.kind
                    title: slot.title
                    isVisible: slot.isVisible
                    isFocused: slot.isFocused
                    theme: paneCanvas.theme
                    onFocusRequested: canvasModel.focusPane(slot.key)
                }
            }
        }
    }

    Repeater {
        model: canvasModel.dividers
        delegate: DividerHandle {
            required property string key
            required axis
            required x
            required y
            required width
            required height
            z: 1
            canvas: paneCanvas
            theme: paneCanvas.theme
            onDrag: point => canvasModel.dragDivider(key, point)
            onDragState: dragging => canvasModel.setDividerDragging(dragging)
        }
    }

    PaneDragOverlay {
        objectName: "paneDragOverlay"
        anchors.fill: parent
        z: 2
        visible: canvasModel.showsOverlay
        drag: canvasModel.drag
        theme: paneCanvas.theme
    }
}
