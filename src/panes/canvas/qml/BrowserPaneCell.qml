import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// One browser pane on the canvas: the pane panel with the browser header (navigation,
// address field and the shared pane buttons) over the body (the session's web view, and
// over it the start screen or the failure notice). It keeps no state of its own: the canvas
// makes one per session, keyed by the session's id, and hands it its flags, so a redraw
// never moves or reloads the page.
PanePanel {
    id: cell
    objectName: "browserPaneCell"

    property BrowserSession session
    property var workspace
    property QtObject store
    property bool isFullscreen: false
    property PaneCanvasModel canvas: null

    signal focusRequested()
    signal toggleFullscreenRequested()
    signal splitRequested(int axis)
    signal closeRequested()

    readonly property BrowserPaneModel paneModel: BrowserPaneModel {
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

    header: BrowserPaneHeader {
        model: cell.paneModel
        isFocused: cell.isFocused
        theme: cell.theme
    }

    BrowserPaneBody {
        anchors.fill: parent
        model: cell.paneModel
        isVisible: cell.isVisible
        isFocused: cell.isFocused
        theme: cell.theme
    }
}
