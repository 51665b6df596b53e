import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// The header of a files pane: the status dot (failed listing, then unsaved edits), the
// folder mark and the selected file's name at the left, its path in the middle, the shared
// pane buttons at the right. A secondary click anywhere on it opens the pane menu.
PaneHeaderChrome {
    id: root
    objectName: "filesPaneHeader"
    property FilesPaneModel model

    dragID: model ? model.paneID : ""
    dragLabel: model ? model.title : "Files"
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
        objectName: "filesIdentityLead"
        spacing: 6
        Rectangle {
            objectName: "filesStatusDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 5
            height: 5
            radius: 2.5
            antialiasing: true
            color: root.model ? root.model.statusColor : root.theme.statusIdle
        }
        Kit.SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            name: "folder"
            color: root.theme.accent
            lineWidth: 1.5
        }
        Text {
            objectName: "filesTitle"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 1
            textFormat: Text.PlainText
            text: root.model ? root.model.title : "Files"
            maximumLineCount: 1
            elide: Text.ElideRight
            color: root.isFocused ? root.theme.textPrimary : root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11.5)
            font.weight: root.isFocused ? Font.DemiBold : Font.Normal
        }
    }
    center: Item {
        implicitWidth: 8 + meta.implicitWidth
        implicitHeight: 16
        Text {
            id: meta
            objectName: "filesHeaderMeta"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 8)
            visible: text.length > 0
            leftPadding: 4
            textFormat: Text.PlainText
            text: root.model ? root.model.relPath : ""
            maximumLineCount: 1
            elide: Text.ElideMiddle
            color: root.theme.textFaint
            font.family: Kit.Theme.monospaceFontFamily
            font.pointSize: Kit.Theme.fontPointSize(9.5)
            HoverHandler { id: metaHover }
            Kit.HelpTip {
                theme: root.theme
                text: root.model ? root.model.filePath : ""
                shown: metaHover.hovered
            }
        }
    }

    Kit.SecondaryClickReader {
        objectName: "headerSecondaryClick"
        anchors.fill: parent
        z: 10
        onSecondaryClicked: (point, window) => root.model.showContextMenu(point, window, root)
    }
}
