import QtQuick
import Qv.Kit as Kit
import Qv.PaneArea as Area
import Qv.Sidebar

// One tab under an expanded workspace: the row of its kind, draggable to reorder the
// workspace's tabs, with the line that shows where a dragged tab would land. Shows nothing
// while the tab has no row (no live session, or one of the wrong type). Closing happens here,
// behind a confirmation when the tab holds running agents or unsaved documents; everything
// else is reported to the list.
Item {
    id: root
    property QtObject sessionStore: null
    property string tabID
    property string workspacePath
    property bool isActive: false
    property bool isDimmed: false
    property bool canMoveUp: false
    property bool canMoveDown: false
    property bool reorderArmed: false
    property string reorderingTabID
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property alias entry: entry
    readonly property alias reorderArea: area
    readonly property alias row: row
    signal selectRequested()
    signal moveRequested(int offset)
    signal renameRequested(string ownTitle)
    signal reorderStarted()
    signal reorderCommitted(string anchorTabID, string edge)
    signal reorderEnded()

    implicitWidth: row.implicitWidth
    implicitHeight: entry.present ? row.implicitHeight : 0
    visible: entry.present || opacity > 0
    opacity: entry.present ? 1 : 0
    Behavior on opacity { enabled: !Kit.Theme.reduceMotion; NumberAnimation { duration: 150 } }

    SidebarTabEntryModel {
        id: entry
        sessionStore: root.sessionStore
        tabID: root.tabID
        workspacePath: root.workspacePath
        theme: root.theme
    }

    SidebarTabReorderArea {
        id: area
        objectName: "tabReorderArea"
        anchors.fill: parent
        tabID: root.tabID
        reorderArmed: root.reorderArmed
        reorderingTabID: root.reorderingTabID
        onDragStarted: root.reorderStarted()
        onCommitted: (anchorTabID, edge) => root.reorderCommitted(anchorTabID, edge)
        onDragEnded: root.reorderEnded()
        onTargetChanged: if (target !== "") insertionLine.edge = target

        TabRowShell {
            id: row
            objectName: "tabRow"
            anchors.fill: parent
            title: entry.title
            dot: entry.dotColor
            tooltip: entry.tooltip
            paneCount: entry.paneCount
            isActive: root.isActive
            isDimmed: root.isDimmed
            hasMoveUp: root.canMoveUp
            hasMoveDown: root.canMoveDown
            theme: root.theme
            opacity: area.dragging ? 0.5 : 1
            onSelectRequested: root.selectRequested()
            onRenameRequested: root.renameRequested(entry.ownTitle())
            onCloseRequested: entry.requestClose()
            onMoveUpRequested: root.moveRequested(-1)
            onMoveDownRequested: root.moveRequested(1)
        }

        // Where the dragged tab would go: a thin accent line at this row's top or bottom,
        // indented like the tab rows. It keeps its last edge while it fades out.
        Rectangle {
            id: insertionLine
            objectName: "insertionLine"
            property string edge: "below"
            x: 28
            width: Math.max(0, parent.width - 28 - 8)
            height: 2
            radius: 1
            y: edge === "above" ? 0 : parent.height - height
            color: root.theme.accent
            opacity: area.target !== "" ? 1 : 0
            visible: opacity > 0
            antialiasing: true
            Behavior on opacity { enabled: !Kit.Theme.reduceMotion; NumberAnimation { duration: 150 } }
            // The quick spring, from the row's top to its bottom and back.
            readonly property var spring: Kit.SpringMotion.parameters(0.2, 0.85)
            Behavior on y {
                enabled: !Kit.Theme.reduceMotion
                SpringAnimation { spring: insertionLine.spring.spring; damping: insertionLine.spring.damping; epsilon: insertionLine.spring.epsilon }
            }
        }
    }

    // Over the whole window: the question is about the tab, not about this narrow row. Made
    // only while a close waits for its answer, so that a long list carries no idle dialogs.
    Loader {
        active: entry.closeConfirmation.isPresented
        sourceComponent: Area.CloseConfirmationDialog {
            parent: root.Window.window ? root.Window.window.contentItem : root
            anchors.fill: parent
            confirmation: entry.closeConfirmation
            theme: root.theme
        }
    }
}
