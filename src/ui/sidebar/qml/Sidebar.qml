import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Controls
import QtQuick.Shapes
import Qv.Panes as Panes
import Qv.PaneArea as PaneArea
import Qv.Kit as Kit
import Qv.Window as Win
import Qv.Sidebar
import Qv.Chat as Chat

// The window's left column: the navigation rows, a hairline, the header of the work mode
// with its add button, the store notice, the list of the work mode, and room for the footer.
// Folders dropped anywhere on it become workspaces. Everything it does goes through `view`;
// the work mode comes down the item tree (WorkModeKey).
Item {
    id: root
    objectName: "sidebar"
    required property SidebarView view
    Component.onCompleted: view.appear()
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property string workMode: Win.WorkModeKey.workMode
    readonly property int fadeMs: Kit.Theme.reduceMotion ? 0 : 180

    implicitWidth: 232
    width: 232

    Binding { target: root.view; property: "workMode"; value: root.workMode }

    Rectangle {
        objectName: "sidebarPanel"
        anchors.fill: parent
        radius: 14
        color: root.theme.panelFill
        border.width: root.view.dropTargeted ? 0 : 1
        border.color: root.theme.panelStroke
        antialiasing: true
    }

    // While a drag of files hovers: a dashed accent line along the same rounded rectangle.
    Shape {
        id: dashed
        objectName: "dropBorder"
        anchors.fill: parent
        visible: root.view.dropTargeted
        readonly property real lineWidth: 1.5
        readonly property real inset: lineWidth / 2
        readonly property real r: 14 - inset
        ShapePath {
            strokeColor: root.theme.accent
            strokeWidth: dashed.lineWidth
            strokeStyle: ShapePath.DashLine
            // In units of the line width: dashes of 5 with equal gaps.
            dashPattern: [5 / dashed.lineWidth, 5 / dashed.lineWidth]
            fillColor: "transparent"
            startX: dashed.inset + dashed.r; startY: dashed.inset
            PathLine { x: dashed.width - dashed.inset - dashed.r; y: dashed.inset }
            PathArc { x: dashed.width - dashed.inset; y: dashed.inset + dashed.r; radiusX: dashed.r; radiusY: dashed.r }
            PathLine { x: dashed.width - dashed.inset; y: dashed.height - dashed.inset - dashed.r }
            PathArc { x: dashed.width - dashed.inset - dashed.r; y: dashed.height - dashed.inset; radiusX: dashed.r; radiusY: dashed.r }
            PathLine { x: dashed.inset + dashed.r; y: dashed.height - dashed.inset }
            PathArc { x: dashed.inset; y: dashed.height - dashed.inset - dashed.r; radiusX: dashed.r; radiusY: dashed.r }
            PathLine { x: dashed.inset; y: dashed.inset + dashed.r }
            PathArc { x: dashed.inset + dashed.r; y: dashed.inset; radiusX: dashed.r; radiusY: dashed.r }
        }
    }

    Column {
        id: stack
        anchors { left: parent.left; right: parent.right; top: parent.top }

        // Navigation block.
        Column {
            objectName: "navBlock"
            x: 8
            width: parent.width - 16
            topPadding: 10
            spacing: 2
            Repeater {
                model: root.view.navRows
                NavRow {
                    required property var modelData
                    width: parent.width
                    destination: modelData.destination
                    title: modelData.title
                    tooltip: modelData.tooltip
                    badge: modelData.badge
                    isSelected: modelData.isSelected
                    theme: root.theme
                    onClicked: root.view.navigate(destination)
                }
            }
        }

        // Hairline.
        Item {
            width: parent.width
            height: 11
            Rectangle {
                objectName: "hairline"
                x: 12
                y: 10
                width: parent.width - 24
                height: 1
                color: root.theme.separator
            }
        }

        // Section header.
        Item {
            objectName: "sectionHeader"
            width: parent.width
            height: 10 + Math.max(headerTitle.implicitHeight, addButton.height) + 6
            Text {
                id: headerTitle
                objectName: "headerTitle"
                x: 16
                anchors.verticalCenter: addButton.verticalCenter
                textFormat: Text.PlainText
                text: root.view.headerTitle
                color: root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
                font.weight: Font.DemiBold
            }
            Kit.ChromeButton {
                id: addButton
                objectName: "headerAddButton"
                // Pulled 8 into the trailing padding.
                x: parent.width - 16 + 8 - width
                y: 10
                icon: "plus"
                isOn: false
                help: root.view.headerHelp
                theme: root.theme
                onClicked: root.view.addForWorkMode()
            }
        }

        SidebarNotice {
            objectName: "sidebarNotice"
            x: 10
            width: parent.width - 20
            visible: text !== ""
            text: root.view.notice
            theme: root.theme
            onDismissed: root.view.dismissNotice()
        }
    }

    // The list of the work mode; each cross-fades in and out.
    Item {
        id: lists
        anchors { left: parent.left; right: parent.right; top: stack.bottom; topMargin: 4; bottom: footer.top }
        clip: true

        Item {
            objectName: "workspacesList"
            anchors.fill: parent
            opacity: root.workMode === "code" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: root.fadeMs } }

            EmptyStateText {
                objectName: "workspacesEmpty"
                visible: root.view.list.workspaceCount === 0
                text: "Add a folder or drop one here"
            }
            ListView {
                id: workspaceList
                objectName: "workspaceRows"
                anchors { fill: parent; leftMargin: 8; rightMargin: 8; bottomMargin: 8 }
                model: root.view.list
                spacing: 2
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                // Tab rows all have one height; a workspace's drop slot spans its tab rows.
                property real tabRowHeight: 24
                // Rows fade in and out; the rows around them slide to their new places.
                add: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: root.fadeMs } }
                remove: Transition { NumberAnimation { property: "opacity"; to: 0; duration: root.fadeMs } }
                displaced: Transition { NumberAnimation { property: "y"; duration: root.fadeMs; easing.type: Easing.OutCubic } }
                move: Transition { NumberAnimation { property: "y"; duration: root.fadeMs; easing.type: Easing.OutCubic } }
                // One delegate for both kinds of row; it builds the one its row needs.
                delegate: Item {
                    id: cell
                    required property string kind
                    required property string workspaceId
                    required property string displayName
                    required property string tooltip
                    required property bool folderExists
                    required property int sessionCount
                    required property bool isSelected
                    required property bool isDimmed
                    required property bool hasTabs
                    required property bool isExpanded
                    required property int shownTabs
                    required property string tabId
                    required property bool isActive
                    required property bool canMoveUp
                    required property bool canMoveDown
                    required property bool reorderArmed
                    width: ListView.view.width
                    implicitHeight: content.item ? content.item.implicitHeight : 0
                    // A workspace's drop slot lies over the tab rows below it.
                    z: kind === "workspace" ? 1 : 0
                    readonly property real sectionHeight:
                        height + shownTabs * (workspaceList.tabRowHeight + workspaceList.spacing)

                    Loader {
                        id: content
                        width: parent.width
                        sourceComponent: cell.kind === "workspace" ? workspaceSection : tabEntry
                    }
                    Component {
                        id: workspaceSection
                        Item {
                            implicitHeight: row.implicitHeight
                            Panes.PaneDragWorkspaceRegion {
                                objectName: "workspaceDragRegion"
                                width: parent.width
                                height: cell.sectionHeight
                                workspaceID: cell.workspaceId
                            }
                            WorkspaceRow {
                                id: row
                                anchors { left: parent.left; right: parent.right }
                                workspaceId: cell.workspaceId
                                displayName: cell.displayName
                                tooltip: cell.tooltip
                                folderExists: cell.folderExists
                                sessionCount: cell.sessionCount
                                isSelected: cell.isSelected
                                isDimmed: cell.isDimmed
                                hasTabs: cell.hasTabs
                                isExpanded: cell.isExpanded
                                menuOpen: rowMenu.openWorkspaceID === cell.workspaceId
                                theme: root.theme
                                // A hover asks the file system again about this row's folder, so a
                                // folder that came back (or went) shows.
                                onHoveringChanged: if (hovering) root.view.recheckFolder(cell.workspaceId)
                                onSelectRequested: root.view.openWorkspace(cell.workspaceId)
                                onToggleRequested: root.view.toggleExpanded(cell.workspaceId)
                                onNewSessionRequested: root.view.newSession(cell.workspaceId)
                                onMenuRequested: (point, window) => rowMenu.open(cell.workspaceId, point, window, row)
                            }
                            Panes.WorkspacePaneDropFeedback {
                                objectName: "workspaceDropSlot"
                                width: parent.width
                                height: cell.sectionHeight
                                visible: controller !== null
                                controller: Panes.PaneDragKey.controller
                                workspaceID: cell.workspaceId
                                theme: root.theme
                            }
                        }
                    }
                    Component {
                        id: tabEntry
                        SidebarTabEntry {
                            sessionStore: root.view.sessionStore
                            tabID: cell.tabId
                            workspacePath: cell.workspaceId
                            isActive: cell.isActive
                            isDimmed: cell.isDimmed
                            canMoveUp: cell.canMoveUp
                            canMoveDown: cell.canMoveDown
                            reorderArmed: cell.reorderArmed
                            reorderingTabID: root.view.reorderingTabID
                            theme: root.theme
                            // A tab without a row of its own (no live pane yet) has no height to tell.
                            onImplicitHeightChanged: if (implicitHeight > 0) workspaceList.tabRowHeight = implicitHeight
                            Component.onCompleted: if (implicitHeight > 0) workspaceList.tabRowHeight = implicitHeight
                            onSelectRequested: root.view.selectTab(cell.tabId)
                            onMoveRequested: (offset) => root.view.moveTab(cell.tabId, offset)
                            onRenameRequested: (ownTitle) => root.view.renameTab(cell.tabId, ownTitle)
                            onReorderStarted: root.view.beginTabReorder(cell.tabId)
                            onReorderCommitted: (anchorTabID, edge) => root.view.commitTabReorder(anchorTabID, edge)
                            onReorderEnded: root.view.endTabReorder()
                        }
                    }
                }
            }
            WorkspaceRowMenu {
                id: rowMenu
                objectName: "workspaceRowMenu"
                view: root.view
                theme: root.theme
            }
        }
        Item {
            objectName: "agentsList"
            anchors.fill: parent
            opacity: root.workMode === "agent" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: root.fadeMs } }

            Column {
                objectName: "agentsEmpty"
                visible: root.view.agents.count === 0
                x: 6
                width: parent.width - 12
                topPadding: 18
                bottomPadding: 18
                spacing: 10
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "No agents yet. Name one, say what it's for, and hand it work."
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
                NewAgentButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    theme: root.theme
                    onClicked: root.view.newAgent()
                }
            }
            ListView {
                objectName: "agentRows"
                anchors { fill: parent; leftMargin: 8; rightMargin: 8; bottomMargin: 8 }
                model: root.view.agents
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                // As the chat rows below: no view transitions, so no row is left half moved.
                delegate: AgentRow {
                    id: agentRow
                    required property string key
                    width: ListView.view.width
                    profileId: key
                    menuOpen: rowMenus.openRowID === key
                    theme: root.theme
                    onSelectRequested: root.view.selectAgent(key)
                    onLaunchRequested: root.view.launchAgent(key)
                    onMenuRequested: (point, window) => rowMenus.openAgentMenu(key, point, window, agentRow)
                }
            }
        }

        Item {
            objectName: "chatsList"
            anchors.fill: parent
            opacity: root.workMode === "chat" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: root.fadeMs } }

            ListView {
                id: chatRows
                objectName: "chatRows"
                anchors { fill: parent; leftMargin: 8; rightMargin: 8; bottomMargin: 8 }
                model: root.view.chats
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                // No view transitions: one interrupted by the next new chat was left where it
                // stood, its row half faded and those below drawn over each other (and clicked
                // as the wrong chat). Rows take their places at once.
                delegate: ChatRailRow {
                    id: chatRow
                    required property string key
                    width: ListView.view.width
                    threadId: key
                    menuOpen: rowMenus.openRowID === key
                    theme: root.theme
                    onSelectRequested: root.view.selectChat(key)
                    onArchiveRequested: root.view.archiveChat(key)
                    onMenuRequested: (point, window) => rowMenus.openChatMenu(key, point, window, chatRow)
                }
                header: Item {
                    width: chatRows.width
                    height: chatsNotice.visible ? chatsNotice.implicitHeight + 8 : 0
                    Chat.ChatSaveNotice {
                        id: chatsNotice
                        objectName: "sidebarChatSaveNotice"
                        width: parent.width
                        text: root.view.chatsNotice
                        theme: root.theme
                    }
                }
                footer: Column {
                    width: chatRows.width
                    EmptyStateText {
                        objectName: "chatsEmpty"
                        visible: root.view.chats.count === 0
                        text: "No chats yet. Start one and it lands here."
                    }
                    Chat.ArchivedChatsSection {
                        objectName: "sidebarArchivedChats"
                        width: parent.width
                        model: root.view.archivedChats
                        theme: root.theme
                        openMenu: function(threadID, point, window, source) {
                            rowMenus.openArchivedMenu(threadID, point, window, source)
                        }
                    }
                }
            }
        }
        // The chats' ages tick only while someone can see them.
        Binding { target: root.view.chats; property: "shown"; value: root.visible && root.workMode === "chat" }
        SidebarRowMenus {
            id: rowMenus
            objectName: "sidebarRowMenus"
            view: root.view
            theme: root.theme
        }
    }

    // The footer (SidebarFooterModel): notch, credits, a ready update, the account,
    // appearance and settings; only room for it while the window gives none.
    property var footerModel: root.view.footer
    signal toggleNotch()
    signal fnSetup()
    Loader {
        id: footer
        objectName: "footerHost"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: item ? item.implicitHeight : 12
        active: root.footerModel !== null
        sourceComponent: SidebarFooter {
            model: root.footerModel
            theme: root.theme
            onToggleNotch: root.toggleNotch()
            onFnSetup: root.fnSetup()
        }
    }

    // Folders from the file manager, in every work mode.
    DropArea {
        objectName: "folderDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: (drag) => root.view.dropTargeted = true
        onExited: root.view.dropTargeted = false
        onDropped: (drop) => {
            root.view.dropTargeted = false
            if (root.view.handleFolderDrop(drop.urls))
                drop.acceptProposedAction()
            else
                drop.accepted = false
        }
    }

    RenameSheet {
        view: root.view
        theme: root.theme
    }

    // "Remove Workspace" asks here, over the whole window, before it ends live work.
    Controls.Popup {
        objectName: "removalConfirmation"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: false
        closePolicy: Controls.Popup.NoAutoClose
        background: null
        visible: root.view.removal.isPresented
        PaneArea.CloseConfirmationDialog {
            anchors.fill: parent
            confirmation: root.view.removal
            theme: root.theme
        }
    }

    component EmptyStateText: Text {
        width: parent.width
        topPadding: 24
        bottomPadding: 24
        leftPadding: 12
        rightPadding: 12
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: root.theme.textSecondary
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(11)
    }
}
