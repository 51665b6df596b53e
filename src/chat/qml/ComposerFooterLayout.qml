import QtQuick

// The composer footer's two sides: the pickers (`chips`) at the leading edge and the actions
// at the trailing edge, side by side with at least 8 points of spacer between them, or
// stacked, the pickers then scrolling sideways in a 28-point strip above the actions' own
// row. The two items are taken into the layout.
Item {
    id: root
    objectName: "composerFooterLayout"
    property bool stacked: false
    property Item chips: null
    property Item actions: null

    readonly property real chipsWidth: chips ? chips.implicitWidth : 0
    readonly property real chipsHeight: chips ? Math.max(chips.height, chips.implicitHeight) : 0
    readonly property real actionsWidth: actions ? actions.implicitWidth : 0
    readonly property real actionsHeight: actions ? Math.max(actions.height, actions.implicitHeight) : 0
    // Items 4 apart around a spacer of at least 8.
    readonly property real sideBySideWidth: chipsWidth + 4 + 8 + 4 + actionsWidth
    readonly property real stackedWidth: Math.max(chipsWidth, actionsWidth)
    readonly property real rowHeight: Math.max(chipsHeight, actionsHeight)

    implicitWidth: stacked ? stackedWidth : sideBySideWidth
    implicitHeight: stacked ? 28 + 6 + actionsHeight : rowHeight

    onChipsChanged: if (chips) chips.parent = strip.contentItem
    onActionsChanged: if (actions) actions.parent = actionHolder

    Flickable {
        id: strip
        objectName: "chipStripScroller"
        // Side by side, pickers wider than their share are cut short of the spacer instead
        // of running under the actions.
        width: root.stacked ? root.width : Math.max(0, root.width - root.actionsWidth - 16)
        height: root.stacked ? 28 : root.rowHeight
        y: root.stacked ? 0 : (root.rowHeight - height) / 2
        clip: true
        interactive: root.stacked
        contentWidth: root.chipsWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        onWidthChanged: returnToBounds()
        Binding {
            target: root.chips
            property: "y"
            value: (strip.height - root.chipsHeight) / 2
            when: root.chips !== null
        }
    }
    Item {
        id: actionHolder
        objectName: "actionHolder"
        x: root.width - width
        y: root.stacked ? 28 + 6 : (root.rowHeight - height) / 2
        width: root.actionsWidth
        height: root.actionsHeight
    }
}
