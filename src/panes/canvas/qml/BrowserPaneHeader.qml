import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// The header of a browser pane on the shared pane header: Back and Forward at the left
// (never a drag handle, faint while there is nowhere to go), the address field across the
// middle, and the pane buttons at the right. Its menu opens only from the overflow button.
PaneHeaderChrome {
    id: root
    objectName: "browserPaneHeader"
    property BrowserPaneModel model
    readonly property BrowserSession session: model ? model.session : null

    dragID: model ? model.paneID : ""
    dragLabel: session ? session.title : ""
    overflow: model ? model.overflow : null
    newPane: model ? model.newPane : null
    isFullscreen: model ? model.isFullscreen : false
    canDrag: model ? model.canDrag : false

    onFocusPane: root.model.focusRequested()
    onToggleFullscreen: root.model.toggleFullscreenRequested()
    onSwapPrevious: root.model.swapWithNeighbor(-1)
    onSwapNext: root.model.swapWithNeighbor(1)
    onClose: root.model.closeRequested()

    lead: Item {
        objectName: "browserNavigation"
        implicitWidth: navRow.implicitWidth
        implicitHeight: navRow.implicitHeight

        PaneDragExclusionRegion {
            anchors.fill: parent
            paneID: root.dragID
        }
        HoverHandler { cursorShape: Qt.ArrowCursor }
        Row {
            id: navRow
            spacing: 0
            PaneHeaderButton {
                objectName: "backButton"
                theme: root.theme
                symbol: "chevron.left"
                glyphSize: 10
                weight: Font.DemiBold
                help: "Back"
                enabled: root.session !== null && root.session.canGoBack
                opacity: enabled ? 1 : 0.35
                onClicked: root.model.goBack()
            }
            PaneHeaderButton {
                objectName: "forwardButton"
                theme: root.theme
                symbol: "chevron.right"
                glyphSize: 10
                weight: Font.DemiBold
                help: "Forward"
                enabled: root.session !== null && root.session.canGoForward
                opacity: enabled ? 1 : 0.35
                onClicked: root.model.goForward()
            }
        }
    }
    center: BrowserAddressField {
        session: root.session
        paneID: root.dragID
        theme: root.theme
    }
}
