import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// The header of a canvas pane: an idle dot, the canvas mark and "Canvas" at the left, the
// shared pane buttons at the right. A secondary click anywhere on it opens the pane menu
// at the pointer.
PaneHeaderChrome {
    id: root
    objectName: "canvasPaneHeader"
    property CanvasPaneModel model

    dragID: model ? model.paneID : ""
    dragLabel: "Canvas"
    overflow: model ? model.overflow : null
    newPane: model ? model.newPane : null
    isFullscreen: model ? model.isFullscreen : false
    canDrag: model ? model.canDrag : false

    onFocusPane: root.model.focusRequested()
    onToggleFullscreen: root.model.toggleFullscreenRequested()
    onSwapPrevious: root.model.swapWithNeighbor(-1)
    onSwapNext: root.model.swapWithNeighbor(1)
    onClose: root.model.closeRequested()

    lead: Row {
        objectName: "canvasTitleGroup"
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 5
            height: 5
            radius: 2.5
            antialiasing: true
            color: root.theme.statusIdle
        }
        Kit.SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            name: "square.dashed"
            color: root.theme.accent
            lineWidth: 2
        }
        Text {
            objectName: "canvasTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: "Canvas"
            maximumLineCount: 1
            color: root.isFocused ? root.theme.textPrimary : root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11.5)
            font.weight: root.isFocused ? Font.DemiBold : Font.Normal
        }
    }
    center: Item { implicitWidth: 8; implicitHeight: 16 }

    Kit.SecondaryClickReader {
        objectName: "headerSecondaryClick"
        anchors.fill: parent
        z: 10
        onSecondaryClicked: (point, window) => root.model.showContextMenu(point, window, root)
    }
}
