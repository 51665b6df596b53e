import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// One thread pane on the canvas: the pane panel with the thread header over the
// conversation body. Like every cell it keeps no state; the canvas hands it its flags.
PanePanel {
    id: cell
    objectName: "threadPaneCell"

    property QtObject session
    property var workspace
    property QtObject store
    property bool isFullscreen: false
    property PaneCanvasModel canvas: null

    signal focusRequested()
    signal toggleFullscreenRequested()
    signal splitRequested(int axis)
    signal closeRequested()

    readonly property ThreadPaneModel paneModel: ThreadPaneModel {
        session: cell.session
        store: cell.store
        workspace: cell.workspace
        isFullscreen: cell.isFullscreen
        isFocused: cell.isFocused
        theme: cell.theme
        canvas: cell.canvas
        onFocusRequested: cell.focusRequested()
        onToggleFullscreenRequested: cell.toggleFullscreenRequested()
        onSplitRequested: axis => cell.splitRequested(axis)
        onCloseRequested: cell.closeRequested()
    }

    header: ThreadPaneHeader {
        model: cell.paneModel
        isFocused: cell.isFocused
        theme: cell.theme
    }

    ThreadPaneBody {
        anchors.fill: parent
        model: cell.paneModel
        isVisible: cell.isVisible
        theme: cell.theme
        onFocusRequested: cell.focusRequested()
    }
}
