import QtQuick
import Qv.Kit

// An open context menu: an optional header, then the sections of rows with a separator
// between each two (an empty section keeps its separator). At least 232 points wide (the
// presenter widens it to its widest row), as tall as its content. The rows report their frames; the hover handler hands the pointer to the state,
// which decides the highlight. Rows handle no input of their own.
Item {
    id: root
    objectName: "contextMenu"

    property QtObject menuState: null
    required property var entries
    property bool hasHeader: false
    property string headerTitle
    property string headerSubtitle
    property bool headerWarning: false
    property ThemePalette theme: Theme.palette

    readonly property bool appeared: menuState ? menuState.appeared : false
    property real progress: appeared ? 1 : 0
    Behavior on progress {
        enabled: !Theme.reduceMotion
        NumberAnimation { duration: root.appeared ? 180 : 100; easing.type: root.appeared ? Easing.OutCubic : Easing.OutQuad }
    }

    width: 232
    implicitWidth: 232
    implicitHeight: stack.implicitHeight + 8
    opacity: progress
    transform: Scale {
        origin.x: root.menuState && root.menuState.opensLeft ? root.width : 0
        origin.y: root.menuState && root.menuState.opensUpward ? root.height : 0
        xScale: 0.96 + 0.04 * root.progress
        yScale: xScale
    }

    // The glass material is a translucent fill under the menu's own fill.
    Rectangle {
        anchors.fill: parent
        radius: 10
        antialiasing: true
        color: root.theme.isDark ? Qt.rgba(28 / 255, 28 / 255, 30 / 255, 0.94) : Qt.rgba(246 / 255, 246 / 255, 246 / 255, 0.94)
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        antialiasing: true
        color: root.theme.isDark ? Qt.rgba(1, 1, 1, 0.045) : Qt.rgba(1, 1, 1, 0.55)
        border.width: 1
        border.color: root.theme.panelStroke
    }

    HoverHandler {
        onPointChanged: if (root.menuState && hovered) root.menuState.hoverAt(point.position)
        onHoveredChanged: if (root.menuState && !hovered) root.menuState.clearHover()
    }

    Column {
        id: stack
        x: 4
        y: 4
        width: root.width - 8

        ContextMenuHeader {
            visible: root.hasHeader
            width: parent.width
            title: root.headerTitle
            subtitle: root.headerSubtitle
            isWarning: root.headerWarning
            theme: root.theme
        }
        Item {
            visible: root.hasHeader
            width: parent.width
            height: 9
            Rectangle { x: 6; y: 4; width: parent.width - 12; height: 1; color: root.theme.separator }
        }
        Repeater {
            model: root.entries
            delegate: Item {
                id: entry
                required property var modelData
                width: stack.width
                height: modelData.separator ? 9 : 28

                Rectangle {
                    visible: entry.modelData.separator
                    x: 6; y: 4; width: parent.width - 12; height: 1
                    color: root.theme.separator
                }
                ContextMenuRow {
                    id: row
                    visible: !entry.modelData.separator
                    anchors.fill: parent
                    title: entry.modelData.title || ""
                    icon: entry.modelData.icon || ""
                    logo: entry.modelData.logo || ""
                    shortcut: entry.modelData.shortcut || ""
                    destructive: !!entry.modelData.destructive
                    isEnabled: !!entry.modelData.enabled
                    isHighlighted: !entry.modelData.separator && root.menuState !== null
                                   && root.menuState.highlighted === entry.modelData.index
                    theme: root.theme
                    objectName: entry.modelData.separator ? "separator" : "menuRow-" + entry.modelData.index
                }
                function report() {
                    if (!entry.modelData.separator && root.menuState)
                        root.menuState.setRowFrame(entry.modelData.index, entry.mapToItem(root, 0, 0, entry.width, entry.height))
                }
                onYChanged: report()
                onWidthChanged: report()
                Connections {
                    target: root
                    function onMenuStateChanged() { entry.report() }
                }
            }
        }
    }
}
