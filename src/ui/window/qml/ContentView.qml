import QtQuick
import Qv.Chat as Chat
import Qv.AgentPane as AgentPane
import Qv.Kit as Kit
import Qv.Launch as Launch
import Qv.PaneArea as PaneArea
import Qv.Panes as Panes
import Qv.Window

// The signed-in window's content: the title bar on top; under it, inset 14 at the sides and
// the bottom, the sidebar (232 wide, 14 apart, while shown) beside the work stack; the pane
// drag's root overlay above everything.
//
// The work stack holds the three work areas and the overlay layer. An area that is not
// shown stays in the tree, transparent, disabled and hidden from accessibility, so what it
// holds (a terminal's process and scrollback) survives another route; the agent and chat
// areas are built on their first visit and never cleared. What is shown comes from `body`.
Item {
    id: root
    objectName: "performance.content"

    // The ContentBody: areas, layer, empty states and cards.
    required property var body
    // The window's navigation state: its work mode and sidebar for the title bar.
    required property var navigation
    property Kit.ThemePalette theme: Kit.Theme.palette
    property WindowChromeConfigurator chrome: null
    // The code area's pane drag controller, shared with the root overlay.
    property Panes.PaneDragController paneDrag: ownPaneDrag
    // The settings page's values and actions (SettingsSurface); Back falls back to the
    // navigation's own way out while none is given.
    property var settings: null
    // The sidebar; a placeholder while none is given.
    property Component sidebarComponent: null
    // The code area when there is a workspace: the selected workspace's pane area.
    property Component codeAreaComponent: paneAreaComponent

    Component.onCompleted: Perf.bodyEval("ContentView")
    Connections {
        target: root.body
        function onAreasChanged() { Perf.bodyEval("ContentView") }
    }

    Panes.PaneDragController { id: ownPaneDrag }

    readonly property int fadeMs: Kit.Theme.reduceMotion ? 0 : 200
    readonly property bool sidebarVisible: root.navigation ? root.navigation.isSidebarVisible : true

    Rectangle {
        anchors.fill: parent
        color: root.theme.background
        Behavior on color { enabled: !Kit.Theme.reduceMotion; ColorAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }

    TitleBar {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        chrome: root.chrome
        theme: root.theme
        workMode: root.navigation ? root.navigation.workMode : "agent"
        isSidebarVisible: root.sidebarVisible
        onWorkModeRequested: (mode) => { if (root.navigation) root.navigation.workMode = mode }
        onToggleSidebar: { if (root.navigation) root.navigation.toggleSidebar() }
        notificationStore: root.navigation ? root.navigation.notificationStore : null
        notificationRouter: root.navigation
        tidyOffered: root.navigation ? root.navigation.tidyOffered : false
        canTidyPanes: root.navigation ? root.navigation.canTidyPanes : false
        onTidyPanes: { if (root.navigation) root.navigation.tidyPanes() }
        onOpenNotification: (id) => { if (root.navigation) root.navigation.openNotificationWithID(String(id)) }
        onOpenNotificationSettings: { if (root.navigation) root.navigation.openSettings() }
    }

    Item {
        id: row
        objectName: "contentRow"
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.bottomMargin: 14

        // Moves in from the leading edge with a fade; the gap closes with it.
        property real sidebarShare: root.sidebarVisible ? 1 : 0
        Behavior on sidebarShare { NumberAnimation { duration: root.fadeMs; easing.type: Easing.OutCubic } }

        Item {
            id: sidebarSlot
            objectName: "sidebarSlot"
            width: 232
            height: parent.height
            x: -(232 + 14) * (1 - row.sidebarShare)
            opacity: row.sidebarShare
            visible: row.sidebarShare > 0
            Loader {
                anchors.fill: parent
                active: root.sidebarVisible
                sourceComponent: root.sidebarComponent ? root.sidebarComponent : sidebarPlaceholder
                WorkModeKey.workMode: root.navigation ? root.navigation.workMode : "agent"
                // Workspace sections take part in pane drags.
                Panes.PaneDragKey.controller: root.paneDrag
            }
        }

        Item {
            id: stack
            objectName: "workStack"
            x: (232 + 14) * row.sidebarShare
            width: parent.width - x
            height: parent.height

            // 1. The code area: always built.
            Item {
                id: codeArea
                objectName: "codeArea"
                anchors.fill: parent
                opacity: root.body.codeShown ? 1 : 0
                enabled: root.body.codeShown
                visible: opacity > 0 || codeLoader.item !== null
                Accessible.ignored: !root.body.codeShown
                Behavior on opacity { NumberAnimation { duration: root.fadeMs } }

                Kit.PaneSurface {
                    anchors.fill: parent
                    visible: !root.body.hasWorkspace
                    surfaceEnabled: root.body.codeShown
                    theme: root.theme
                    NoWorkspacePane {
                        anchors.fill: parent
                        theme: root.theme
                        notice: root.body.workspaceNotice
                        onActivated: root.body.addWorkspace()
                    }
                }
                Loader {
                    id: codeLoader
                    objectName: "codeAreaContent"
                    anchors.fill: parent
                    active: root.body.hasWorkspace
                    visible: root.body.hasWorkspace
                    sourceComponent: root.codeAreaComponent
                }
            }

            // 2. The agent area: built on the first visit, then kept.
            Loader {
                id: agentArea
                objectName: "agentArea"
                anchors.fill: parent
                active: root.body.agentBuilt
                opacity: root.body.agentShown ? 1 : 0
                enabled: root.body.agentShown
                Accessible.ignored: !root.body.agentShown
                Behavior on opacity { NumberAnimation { duration: root.fadeMs } }
                sourceComponent: Kit.PaneSurface {
                    surfaceEnabled: root.body.agentShown
                    theme: root.theme
                    // What the agents' stores could not read or save: above whatever the
                    // area shows, so agents that vanished from a damaged file are named.
                    Rectangle {
                        id: agentStoreNotice
                        objectName: "agentStoreNotice"
                        readonly property string text: root.body.agentPane ? root.body.agentPane.storeNotice : ""
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        visible: text.length > 0
                        height: visible ? agentStoreNoticeText.implicitHeight + 16 : 0
                        color: root.theme.chipFill
                        Text {
                            id: agentStoreNoticeText
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            text: agentStoreNotice.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: root.theme.warning
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(11.5)
                        }
                    }
                    NoAgentPane {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.top: agentStoreNotice.bottom
                        visible: !root.body.hasAgent
                        theme: root.theme
                        onActivated: root.body.createAgent()
                    }
                    AgentPane.AgentPaneView {
                        objectName: "agentPaneView"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.top: agentStoreNotice.bottom
                        visible: root.body.hasAgent
                        pane: root.body.agentPane
                        store: root.body.paneStore
                        paneDrag: root.paneDrag
                        theme: root.theme
                    }
                }
            }

            // 3. The chat area: built on the first visit, then kept.
            Loader {
                id: chatArea
                objectName: "chatArea"
                anchors.fill: parent
                active: root.body.chatBuilt
                opacity: root.body.chatShown ? 1 : 0
                enabled: root.body.chatShown
                Accessible.ignored: !root.body.chatShown
                Behavior on opacity { NumberAnimation { duration: root.fadeMs } }
                sourceComponent: Kit.PaneSurface {
                    surfaceEnabled: root.body.chatShown
                    theme: root.theme
                    Loader {
                        anchors.fill: parent
                        active: root.body.chatPane !== null
                        sourceComponent: Chat.ChatModePane {
                            model: root.body.chatPane
                            shown: root.body.chatShown
                            theme: root.theme
                        }
                    }
                }
            }

            // 4. The overlay layer: an overlay, or the page of a destination or settings.
            Loader {
                id: overlayLayer
                objectName: "overlayLayer"
                anchors.fill: parent
                readonly property string shows: root.body.layer === "routeContent"
                    ? root.body.routeContent : root.body.layer
                active: shows.length > 0
                sourceComponent: shows === "destination" ? destinationComponent
                    : shows === "settings" ? settingsComponent
                    : shows === "launchWizard" ? launchWizardComponent
                    : shows === "handoff" && root.body.handoff ? handoffComponent
                    : shows === "agentEditor" && root.navigation && root.navigation.agentEditor ? agentEditorComponent
                    : overlayPlaceholder
                opacity: status === Loader.Ready ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: root.fadeMs } }
            }
        }
    }

    // The confirmation of an agent's deletion, over the whole window content.
    AgentDeletionDialog {
        anchors.fill: parent
        navigation: root.navigation
        theme: root.theme
    }

    Panes.PaneDragRootOverlay {
        anchors.fill: parent
        z: 1
        drag: root.paneDrag
        theme: root.theme
    }

    Component {
        id: sidebarPlaceholder
        PlaceholderPage { theme: root.theme; name: "Sidebar" }
    }
    Component {
        id: paneAreaComponent
        PaneArea.TerminalPaneView {
            objectName: "terminalPaneView"
            workspace: root.body.workspace
            store: root.body.paneStore
            isVisible: root.body.codeShown
            hasConfigure: true
            paneDrag: root.paneDrag
            theme: root.theme
            onConfigure: root.body.configureWorkspace()
            // The notification store hears of panes hidden behind a full-size one.
            Binding {
                target: root.navigation
                property: "fullSizePaneID"
                value: area.fullscreenPaneID
                when: root.navigation !== null
            }
        }
    }
    Component {
        id: destinationComponent
        Kit.PaneSurface {
            theme: root.theme
            DestinationPaneView {
                anchors.fill: parent
                theme: root.theme
                body: root.body
                destination: root.body.destination
                navigation: root.navigation
                onFocusRequested: (sessionID) => root.body.focusSession(sessionID)
            }
        }
    }
    // The launch wizard's sheet over the selected workspace; its launch and its cancel close
    // the overlay through the body.
    Component {
        id: launchWizardComponent
        Kit.PaneSurface {
            theme: root.theme
            Launch.LaunchWizardView {
                objectName: "launchWizard"
                anchors.fill: parent
                color: "transparent"
                wizard: root.body.launchWizard
                theme: root.theme
            }
        }
    }
    // The agent profile editor over the pane area; its save and its cancel close the overlay
    // through the window's state, a refused save keeps it.
    Component {
        id: agentEditorComponent
        Kit.PaneSurface {
            theme: root.theme
            AgentPane.AgentProfileEditorView {
                objectName: "agentProfileEditor"
                anchors.fill: parent
                editor: root.navigation.agentEditor
                theme: root.theme
            }
        }
    }
    // The hand-off screen over the pane area; its send and its cancel close the overlay
    // through the body, which also clears the captured draft.
    Component {
        id: handoffComponent
        Kit.PaneSurface {
            theme: root.theme
            Launch.HandoffView {
                objectName: "handoffView"
                anchors.fill: parent
                color: "transparent"
                handoff: root.body.handoff
                workspacePath: root.body.handoffWorkspacePath
                theme: root.theme
            }
        }
    }
    // Settings holds its place, with the way back to the page it was opened from.
    Component {
        id: settingsComponent
        Kit.PaneSurface {
            objectName: "settingsSurface"
            theme: root.theme
            PlaceholderPage {
                anchors.fill: parent
                theme: root.theme
                name: "Settings"
            }
            Kit.TitleBarActionButton {
                objectName: "settingsBack"
                anchors { left: parent.left; top: parent.top; margins: 14 }
                theme: root.theme
                icon: "chevron.left"
                title: "Back"
                onClicked: {
                    if (root.settings)
                        root.settings.back()
                    else if (root.navigation)
                        root.navigation.leaveSettings()
                }
            }
        }
    }
    Component {
        id: overlayPlaceholder
        Kit.PaneSurface {
            theme: root.theme
            PlaceholderPage {
                anchors.fill: parent
                theme: root.theme
                name: ({ settings: "Settings", agentEditor: "Agent editor",
                         handoff: "Hand-off" })[overlayLayer.shows] || ""
            }
        }
    }
}
