import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// One files pane on the canvas: the pane panel with the files header over the tree and the
// editor. Like every cell it keeps no state; the canvas hands it its flags and asks before a
// close drops unsaved drafts.
PanePanel {
    id: cell
    objectName: "filesPaneCell"

    property QtObject session
    property var workspace
    property QtObject store
    property bool isFullscreen: false
    property PaneCanvasModel canvas: null

    signal focusRequested()
    signal toggleFullscreenRequested()
    signal splitRequested(int axis)
    signal closeRequested()

    readonly property FilesPaneModel paneModel: FilesPaneModel {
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
    readonly property FilesPaneBody body: body

    header: FilesPaneHeader {
        model: cell.paneModel
        isFocused: cell.isFocused
        theme: cell.theme
    }

    FilesPaneBody {
        id: body
        anchors.fill: parent
        model: cell.paneModel
        isVisible: cell.isVisible
        theme: cell.theme
        onFocusRequested: cell.focusRequested()
    }
}
