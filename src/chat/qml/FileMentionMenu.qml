import QtQuick
import QtQuick.Controls
import Qv.Kit
import Qv.Chat

// The composer's @-mention menu over its controller: "Indexing workspace…" while the index
// loads, a line when nothing matches, else up to twelve rows in a list at most 224 points
// high whose highlighted row is kept centred as the keys move it. Hovering a row highlights
// it where it stands; a click asks the owner to insert it.
ChatPanelChrome {
    id: root
    objectName: "fileMentionMenu"
    required property FileMentionController controller
    signal highlight(int row)
    signal accept(int row)

    property bool pointerHighlight: false
    readonly property int rowCount: controller ? controller.count : 0
    readonly property real listHeight: Math.min(rowCount * 28, 224)
    readonly property string statusText: rowCount > 0 ? ""
        : controller.isLoading ? "Indexing workspace\u2026"
        : controller.truncated ? "No matches in the indexed part of this workspace"
        : "No matching folders or files"

    appeared: true
    growsFromTop: false
    implicitHeight: 16 + (rowCount > 0 ? listHeight : status.implicitHeight + 12)
    Accessible.role: Accessible.Grouping
    Accessible.name: "Workspace folders and files"

    Text {
        id: status
        objectName: "fileMentionStatus"
        visible: root.rowCount === 0
        x: 16
        y: 14
        width: root.width - 32
        text: root.statusText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: root.theme.textSecondary
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(10)
        Accessible.name: text
    }

    ListView {
        id: list
        objectName: "fileMentionList"
        visible: root.rowCount > 0
        x: 8
        y: 8
        width: root.width - 16
        height: root.listHeight
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        highlightFollowsCurrentItem: false
        model: root.controller ? root.controller.entries : null
        ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        delegate: FileMentionRow {
            required property int index
            required property var model
            width: ListView.view.width
            theme: root.theme
            name: model.name
            detail: model.detail
            isDirectory: model.isDirectory
            isAgent: model.isAgent
            accessibleLabel: model.accessibleLabel
            isSelected: index === root.controller.selectedIndex
            onHovered: {
                // The row under the pointer is already in view: centring it would slide
                // another row under the pointer and move the highlight on again.
                root.pointerHighlight = true
                root.highlight(index)
                root.pointerHighlight = false
            }
            onAccepted: root.accept(index)
        }
    }
    Connections {
        target: root.controller
        function onSelectedIndexChanged() {
            if (root.rowCount > 0 && !root.pointerHighlight)
                list.positionViewAtIndex(root.controller.selectedIndex, ListView.Center)
        }
    }
}
