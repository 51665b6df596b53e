import QtQuick
import Qv.Kit as Kit
import Qv.Files

// The file tree beside the editor column with the divider between them. The tree's width is
// one stored setting that every files pane follows; dragging the divider writes it on every
// move.
Item {
    id: root
    objectName: "filesSplit"
    property Item tree
    property Item editor
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property FilesSplitModel model: FilesSplitModel {
        offeredWidth: root.width
    }

    Item {
        id: treeSlot
        objectName: "filesTreeSlot"
        x: 0
        width: root.model.treeWidth
        height: root.height
        clip: true
        data: root.tree ? [root.tree] : []
    }
    Rectangle {
        id: line
        x: treeSlot.width
        width: 1
        height: root.height
        color: root.theme.separator
    }
    Item {
        id: editorSlot
        x: line.x + 1
        width: Math.max(0, root.width - x)
        height: root.height
        clip: true
        data: root.editor ? [root.editor] : []
    }
    Item {
        objectName: "filesTreeDivider"
        x: line.x - 4
        width: 9
        height: root.height
        z: 5
        DragHandler {
            id: drag
            target: null
            dragThreshold: 0
            xAxis.enabled: true
            yAxis.enabled: false
            cursorShape: Qt.SplitHCursor
            onTranslationChanged: if (active) root.model.drag(translation.x)
            onActiveChanged: if (!active) root.model.endDrag()
        }
        HoverHandler { cursorShape: Qt.SplitHCursor }
        Accessible.role: Accessible.Separator
        Accessible.name: "File tree width"
        Accessible.description: root.model.accessibleValue
    }
}
