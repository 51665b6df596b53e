import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// The header of a thread pane: the status dot, the provider's mark and the conversation's
// title at the left, the token count in the middle, the shared pane buttons at the right.
// A secondary click anywhere on it opens the pane menu at the pointer.
PaneHeaderChrome {
    id: root
    objectName: "threadPaneHeader"
    property ThreadPaneModel model

    dragID: model ? model.paneID : ""
    dragLabel: model ? model.title : ""
    overflow: model ? model.overflow : null
    newPane: model ? model.newPane : null
    isFullscreen: model ? model.isFullscreen : false
    canDrag: model ? model.canDrag : false

    onFocusPane: root.model.focusRequested()
    onToggleFullscreen: root.model.toggleFullscreenRequested()
    onSwapPrevious: root.model.swapWithNeighbor(-1)
    onSwapNext: root.model.swapWithNeighbor(1)
    onClose: root.model.closeRequested()

    // The header gives the lead less than its natural width in a narrow pane; the title then
    // gives way, cut at its end, instead of running under the buttons.
    lead: Item {
        objectName: "threadTitleGroup"
        implicitWidth: statusDot.width + 6 + threadTitle.implicitWidth
        implicitHeight: threadTitle.implicitHeight
        Rectangle {
            id: statusDot
            objectName: "threadStatusDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 5
            height: 5
            radius: 2.5
            antialiasing: true
            color: root.model ? root.model.statusColor : root.theme.statusIdle
        }
        Text {
            id: threadTitle
            objectName: "threadTitle"
            x: statusDot.width + 6
            width: Math.max(0, Math.min(implicitWidth, parent.width - x))
            anchors.verticalCenter: parent.verticalCenter
            // Titles come from what the user typed: never read as markup.
            text: root.model ? root.model.title : ""
            textFormat: Text.PlainText
            visible: width >= 1
            clip: true
            maximumLineCount: 1
            elide: Text.ElideRight
            color: root.isFocused ? root.theme.textPrimary : root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11.5)
            font.weight: root.isFocused ? Font.DemiBold : Font.Normal
        }
    }
    Binding {
        target: root.model
        property: "room"
        value: root.room
        when: root.model !== null
    }

    // What does not fit between the title and the buttons is left out whole.
    center: Row {
        spacing: 8
        visible: width >= implicitWidth
        Item { width: 8; height: 16 }
        Kit.ChatSelectMenu {
            objectName: "threadProviderMenu"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.model !== null && root.model.showsProviderMenu
            menu: root.model ? root.model.providerMenu : undefined
            theme: root.theme
        }
        Text {
            objectName: "threadTokenLabel"
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            textFormat: Text.PlainText
            text: root.model ? root.model.tokenLabel : ""
            color: root.theme.textFaint
            font.family: Kit.Theme.monospaceFontFamily
            font.pointSize: Kit.Theme.fontPointSize(9.5)
            HoverHandler { id: tokenHover }
            Kit.HelpTip {
                below: true
                theme: root.theme
                text: "Tokens this thread"
                shown: tokenHover.hovered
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
