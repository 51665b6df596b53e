import QtQuick
import Qv.AutoPilot as AutoPilot
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// The header of a terminal pane on the shared pane header: the agent's status dot, logo and
// the pane title at the left; the Auto pill's place and the folder and size label in the
// middle; the pane menu, fullscreen, new-pane and close buttons at the right. A right click
// anywhere on it opens the pane menu at the pointer without focusing the pane.
PaneHeaderChrome {
    id: root
    objectName: "terminalPaneHeader"
    property TerminalPaneModel model

    dragID: model && model.session ? model.session.id : ""
    dragLabel: model && model.session ? model.session.title : ""
    overflow: model ? model.overflow : null
    newPane: model ? model.newPane : null
    isFullscreen: model ? model.isFullscreen : false
    canDrag: model ? model.canDrag : false

    onFocusPane: root.model.focusRequested()
    onToggleFullscreen: root.model.toggleFullscreenRequested()
    onSwapPrevious: root.model.swapWithNeighbor(-1)
    onSwapNext: root.model.swapWithNeighbor(1)
    onClose: root.model.closeRequested()

    lead: PaneIdentityLead {
        agent: root.model && root.model.session ? root.model.session.agent : ""
        status: root.model ? root.model.statusColor : "transparent"
        title: root.dragLabel
        isFocused: root.isFocused
        theme: root.theme
    }
    center: Item {
        implicitHeight: 16
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            Item {
                objectName: "autoPilotSlot"
                anchors.verticalCenter: parent.verticalCenter
                width: autoPill.implicitWidth
                height: 16
                AutoPilot.AutoPilotHeaderPill {
                    id: autoPill
                    anchors.verticalCenter: parent.verticalCenter
                    session: root.model ? root.model.session : null
                    room: root.room
                    theme: root.theme
                }
            }
            SessionMetaLabel {
                objectName: "sessionMeta"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, root.width * 0.45))
                path: root.model ? root.model.pathText : ""
                size: root.model ? root.model.sizeText : ""
                showingSize: root.model ? root.model.showingSize : false
                tooltip: root.model ? root.model.tooltipText : ""
                theme: root.theme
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
