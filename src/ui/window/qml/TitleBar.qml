import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import Qv.Kit as Kit
import Qv.Window

// The 40-point strip along the top of the signed-in window: the brand, the sidebar toggle,
// the tidy action while the owner offers one, the update indicator and the bell with its
// notification centre, and the work-mode toggle floating over the centre. Its content keeps
// clear of the window buttons and the menu button on whichever side the desktop puts them;
// wherever no control takes a press, the strip drags the window. It draws no background.
//
// It shows what its owner hands it and reports what the user asks for; the one value it
// keeps is whether the notification centre is open (TitleBarState).
Item {
    id: root
    objectName: "titleBar"

    property WindowChromeConfigurator chrome: null
    property bool isSidebarVisible: true
    // The work mode's raw value; a toggle click asks for another through workModeRequested.
    property string workMode: "agent"
    // Whether the owner offers the tidy action at all, and whether tidying can change anything.
    property bool tidyOffered: false
    property bool canTidyPanes: false
    // The AppNotificationStore the bell counts.
    property QtObject notificationStore: null
    // The window's content view: names the centre's records.
    property QtObject notificationRouter: null
    property alias flavor: bar.flavor
    property Kit.ThemePalette theme: Kit.Theme.palette
    property bool reduceMotion: Kit.Theme.reduceMotion
    readonly property alias model: bar
    readonly property alias toggle: toggle
    readonly property alias brand: brand

    signal toggleSidebar()
    signal workModeRequested(string mode)
    signal tidyPanes()
    signal openNotification(var recordId)
    signal openNotificationSettings()

    implicitHeight: 40
    height: 40

    TitleBarState {
        id: bar
        sidebarVisible: root.isSidebarVisible
        canTidyPanes: root.canTidyPanes
        notificationStore: root.notificationStore
        notificationRouter: root.notificationRouter
        onNotificationOpenRequested: (id) => root.openNotification(id)
        onNotificationSettingsRequested: root.openNotificationSettings()
    }

    WindowDragHandle {
        objectName: "titleBarDragHandle"
        anchors.fill: parent
        visible: root.chrome !== null
        chrome: root.chrome
    }

    RowLayout {
        id: row
        objectName: "titleBarRow"
        anchors.fill: parent
        anchors.leftMargin: root.chrome ? root.chrome.leadingContentInset : 14
        anchors.rightMargin: root.chrome ? root.chrome.trailingContentInset : 14
        spacing: 14

        BrandBlock {
            id: brand
            brandTitle: bar.brandTitle
            showsDevBadge: bar.showsDevBadge
            theme: root.theme
            reduceMotion: root.reduceMotion
        }
        Kit.ChromeButton {
            objectName: "sidebarToggle"
            icon: "sidebar.leading"
            isOn: root.isSidebarVisible
            help: bar.sidebarHelp
            theme: root.theme
            onClicked: root.toggleSidebar()
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
        Kit.TitleBarActionButton {
            id: tidy
            objectName: "tidyButton"
            icon: "square.grid.2x2"
            title: "Tidy"
            help: bar.tidyHelp
            isEnabled: root.canTidyPanes
            theme: root.theme
            reduceMotion: root.reduceMotion
            opacity: root.tidyOffered ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                enabled: !root.reduceMotion
                NumberAnimation { duration: AnimationCurves.appSpringDuration; easing: AnimationCurves.appSpringEasing }
            }
            onClicked: if (root.tidyOffered) root.tidyPanes()
        }
        UpdateTitleBarButton { }
        NotificationBellButton {
            id: bell
            unreadCount: bar.unreadCount
            needsInputCount: bar.needsInputCount
            isPresented: bar.notificationCenterOpen
            symbol: bar.bellSymbol
            symbolRole: bar.bellSymbolRole
            summary: bar.bellSummary
            backgroundRole: function(hovering) { return bar.bellBackgroundRole(hovering) }
            reduceMotion: root.reduceMotion
            theme: root.theme
            onClicked: bar.toggleNotificationCenter()
        }
    }

    WorkModeToggle {
        id: toggle
        anchors.centerIn: parent
        mode: root.workMode
        segmentHeight: 24
        inset: 2
        theme: root.theme
        reduceMotion: root.reduceMotion
        onModeRequested: (mode) => root.workModeRequested(mode)
    }

    // The notification centre: a card in the window, opening below the bell with its arrow
    // pointing up at it. A click outside it or Escape dismisses it.
    Controls.Popup {
        id: centre
        objectName: "notificationCenterPopover"
        parent: bell
        readonly property real arrowSize: 7
        // The arrow's centre from the card's trailing edge: the card reaches that far past
        // the bell's centre.
        readonly property real arrowInset: 28
        y: bell.height + 4
        x: bell.width / 2 - width + arrowInset
        margins: 8
        padding: 0
        topPadding: arrowSize
        // The content stays inside the card's border.
        leftPadding: 1
        rightPadding: 1
        bottomPadding: 1
        visible: bar.notificationCenterOpen
        focus: true
        closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutsideParent
        onClosed: bar.dismissNotificationCenter()

        background: Item {
            Rectangle {
                objectName: "centreArrow"
                width: centre.arrowSize * 2 * Math.SQRT1_2
                height: width
                rotation: 45
                antialiasing: true
                x: parent.width - centre.arrowInset - width / 2
                y: centre.arrowSize - height / 2
                color: root.theme.paneSurfaceFill
                border.width: 1
                border.color: root.theme.panelStroke
            }
            Rectangle {
                y: centre.arrowSize
                width: parent.width
                height: parent.height - centre.arrowSize
                radius: 10
                antialiasing: true
                color: root.theme.paneSurfaceFill
                border.width: 1
                border.color: root.theme.panelStroke
            }
            // Covers the arrow's inner border, so arrow and card read as one shape.
            Rectangle {
                width: centre.arrowSize * 2 - 2
                height: 2
                x: parent.width - centre.arrowInset - width / 2
                y: centre.arrowSize + 1
                color: root.theme.paneSurfaceFill
            }
        }
        // Built afresh each time the centre opens, so its own state starts empty.
        contentItem: Loader {
            active: centre.visible
            sourceComponent: AppNotificationCenterView {
                model: bar.center
                reduceMotion: root.reduceMotion
                theme: root.theme
                onOpenSettings: bar.openNotificationSettings()
            }
        }
    }
}
