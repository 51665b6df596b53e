import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes
import Qv.TerminalHost

// One terminal pane on the canvas: the pane panel with the terminal pane header over the
// live terminal, the exit strip along its bottom while the process is not running, and the
// drop highlight while files are dragged over it. It keeps no state of its own: the canvas
// makes one per session, keyed by the session's id, and hands it its placement.
PanePanel {
    id: cell
    objectName: "terminalPaneCell"

    property TerminalSession session
    property var workspace
    property QtObject store
    property bool isFullscreen: false
    property real fontSize: 13
    property real contentZoom: 1
    // The canvas the cell is on, where its header's new-pane menu opens panes.
    property PaneCanvasModel canvas: null

    signal focusRequested()
    signal toggleFullscreenRequested()
    signal splitRequested(int axis)
    signal closeRequested()

    readonly property TerminalPaneModel paneModel: TerminalPaneModel {
        session: cell.session
        store: cell.store
        workspace: cell.workspace
        isFullscreen: cell.isFullscreen
        theme: cell.theme
        canvas: cell.canvas
        onFocusRequested: cell.focusRequested()
        onToggleFullscreenRequested: cell.toggleFullscreenRequested()
        onSplitRequested: axis => cell.splitRequested(axis)
        onCloseRequested: cell.closeRequested()
    }

    header: TerminalPaneHeader {
        model: cell.paneModel
        isFocused: cell.isFocused
        theme: cell.theme
    }

    Item {
        objectName: "terminalStack"
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            color: cell.theme.terminalCanvas
        }
        TerminalHost {
            objectName: "terminalHost"
            anchors.fill: parent
            session: cell.session
            isVisible: cell.isVisible
            isFocused: cell.isFocused
            theme: cell.theme
            fontSize: cell.fontSize
            contentZoom: cell.contentZoom
        }
        SessionStatusOverlay {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: implicitHeight
            model: cell.paneModel
            theme: cell.theme
            visible: cell.isVisible && cell.paneModel.session !== null && !cell.paneModel.isRunning
        }
        FileDropHighlight {
            anchors.fill: parent
            theme: cell.theme
            visible: cell.isVisible && cell.session !== null && cell.session.isFileDropTargeted
        }
    }
}
