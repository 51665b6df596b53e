import QtQuick
import Qv.Kit as Kit
import Qv.Panes

// The 30-point header every pane kind shares: its identity at the left, its own controls
// in the middle, and the overflow, fullscreen, new-pane and close buttons at the right. The
// header is its pane's drag handle (the buttons never start a drag), a click on it focuses
// the pane, and it tells its content how much room it has: `lead` and `center` items read
// `PaneRoomKey.room` ("roomy", "tight" or "cramped").
Item {
    id: root
    property string dragID
    property string dragLabel
    property bool isFocused: false
    property PaneMenuSpec overflow: null
    property bool isFullscreen: false
    property NewPaneMenuHandle newPane: null
    property string closeHelp: look.closeHelp
    property bool canDrag: true
    property Component lead: null
    property Component center: null
    property Kit.ThemePalette theme: Kit.Theme.palette

    readonly property bool hovering: hover.hovered
    readonly property bool dragEnabled: root.canDrag && PaneDragKey.controller !== null
    readonly property string room: look.room
    readonly property alias look: look

    signal focusPane()
    signal toggleFullscreen()
    signal swapPrevious()
    signal swapNext()
    signal close()

    implicitHeight: 30
    height: 30
    PaneRoomKey.room: look.room

    PaneHeaderLook {
        id: look
        theme: root.theme
        focused: root.isFocused
        hovering: hover.hovered
        dragEnabled: root.dragEnabled
        width: root.width
        dragLabel: root.dragLabel
    }

    PaneDragHeaderRegion {
        anchors.fill: parent
        paneID: root.dragID
    }

    Rectangle {
        objectName: "headerBackground"
        anchors.fill: parent
        color: look.background
        Behavior on color { enabled: !Kit.Theme.reduceMotion; ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: root.theme.separator
    }

    HoverHandler {
        id: hover
        cursorShape: root.dragEnabled ? Qt.OpenHandCursor : Qt.ArrowCursor
    }
    MouseArea {
        objectName: "headerClickArea"
        anchors.fill: parent
        cursorShape: root.dragEnabled ? Qt.OpenHandCursor : Qt.ArrowCursor
        onClicked: root.focusPane()
    }

    Loader {
        id: leadLoader
        objectName: "headerLead"
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, buttons.x - 10 - x))
        sourceComponent: root.lead
        HoverHandler { id: leadHover }
        // Under the header, from the title's leading edge: above it the tip would stand in
        // the window's title bar, apart from its pane.
        Kit.HelpTip {
            objectName: "leadTip"
            x: 0
            y: root.height - leadLoader.y + 4
            theme: root.theme
            text: look.leadHelp
            shown: leadHover.hovered && look.leadHelp !== ""
        }
    }
    Loader {
        id: centerLoader
        objectName: "headerCenter"
        x: leadLoader.x + leadLoader.width + 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, buttons.x - 10 - x)
        sourceComponent: root.center
    }

    // Pressing a button never starts a pane drag.
    PaneDragExclusionRegion {
        x: buttons.x
        y: buttons.y
        width: buttons.width
        height: buttons.height
        paneID: root.dragID
    }
    Row {
        id: buttons
        objectName: "headerButtons"
        anchors.right: parent.right
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        HoverHandler { cursorShape: Qt.ArrowCursor }

        PaneMenuButton {
            objectName: "overflowButton"
            visible: root.overflow !== null && root.overflow.hasItems
            theme: root.theme
            symbol: "ellipsis"
            help: "Pane actions"
            spec: root.overflow
        }
        PaneHeaderButton {
            objectName: "fullscreenButton"
            theme: root.theme
            symbol: root.isFullscreen ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"
            glyphSize: 10
            weight: Font.DemiBold
            pinned: root.isFullscreen
            help: root.isFullscreen ? "Exit Fullscreen" : "Fullscreen"
            onClicked: root.toggleFullscreen()
        }
        NewPaneButton {
            objectName: "newPaneButton"
            theme: root.theme
            menu: root.newPane
        }
        PaneHeaderButton {
            objectName: "closeButton"
            theme: root.theme
            symbol: "xmark"
            destructive: true
            glyphSize: 9.5
            weight: Font.Bold
            help: root.closeHelp
            onClicked: root.close()
        }
    }

    Accessible.role: Accessible.Pane
    Accessible.name: root.dragLabel
    // Qt Quick has no named custom actions: the swaps ride on decrease and increase.
    Accessible.onDecreaseAction: if (root.dragEnabled) root.swapPrevious()
    Accessible.onIncreaseAction: if (root.dragEnabled) root.swapNext()
}
