import QtQuick
import QtQuick.Controls
import Qv.Kit

// The content of a select panel: an optional header, then the rows, each with its section
// caption and rule. Seven rows or fewer stand in a plain stack; eight or more scroll in a
// 336-point list. A panel cut to the window's height scrolls as well. The presenter builds
// it and hands it the state, the rows model and itself.
ChatPanelChrome {
    id: root
    objectName: "chatSelectPanel"

    required property QtObject presenter
    required property QtObject selectState
    required property QtObject rows
    property string headerTitle
    property string headerDetail
    property string headerAgent
    property string headerIcon
    property real panelWidth: 304

    readonly property bool hasHeader: headerTitle !== ""
    readonly property real headerBlockHeight: hasHeader ? header.implicitHeight + 11 : 0

    width: panelWidth
    implicitWidth: panelWidth
    implicitHeight: 8 + headerBlockHeight + list.naturalHeight
    appeared: selectState.appeared
    growsFromTop: selectState.growsFromTop
    focus: true
    Accessible.role: Accessible.List
    Accessible.name: hasHeader ? headerTitle : "Options"

    Component.onCompleted: {
        selectState.appeared = true
        Qt.callLater(list.reveal, root.rows.highlightedIndex, true)
    }

    // Clicks and wheel turns on the card's own padding stop here.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }
    HoverHandler {
        onHoveredChanged: if (!hovered) root.selectState.resetHighlight()
    }

    Column {
        x: 4
        y: 4
        width: root.width - 8

        ChatSelectHeader {
            id: header
            visible: root.hasHeader
            width: parent.width
            title: root.headerTitle
            detail: root.headerDetail
            agent: root.headerAgent
            icon: root.headerIcon
            theme: root.theme
        }
        Item {
            visible: root.hasHeader
            width: parent.width
            height: 11
            Rectangle { x: 5; y: 5; width: parent.width - 10; height: 1; color: root.theme.separator }
        }

        Flickable {
            id: list
            objectName: "rowList"

            readonly property real naturalHeight: root.rows.count >= 8 ? 336 : rowsColumn.implicitHeight

            function reveal(index, centred) {
                const item = repeater.itemAt(index)
                if (!item || list.contentHeight <= list.height)
                    return
                rowsColumn.forceLayout()
                const target = root.rows.revealOffset(list.contentY, list.height, item.y, item.height,
                                                      list.contentHeight, centred)
                if (centred || root.reduceMotion) {
                    list.contentY = target
                } else {
                    scroll.to = target
                    scroll.restart()
                }
            }

            width: parent.width
            height: Math.max(0, root.height - 8 - root.headerBlockHeight)
            contentWidth: width
            contentHeight: rowsColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 120; easing.type: Easing.OutQuad }
            Connections {
                target: root.rows
                function onHighlightedIndexChanged() {
                    if (root.rows.highlightedIndex >= 0)
                        list.reveal(root.rows.highlightedIndex, false)
                }
            }

            Column {
                id: rowsColumn
                width: list.width
                spacing: 2

                Repeater {
                    id: repeater
                    model: root.rows

                    delegate: Column {
                        id: item
                        required property int index
                        required property string rowId
                        required property string title
                        required property string detail
                        required property string agent
                        required property string icon
                        required property string badge
                        required property bool isSelected
                        required property bool isHighlighted
                        required property bool showsRuleBefore
                        required property string sectionTitle

                        width: rowsColumn.width

                        Text {
                            visible: item.sectionTitle !== ""
                            anchors.horizontalCenter: parent.horizontalCenter
                            topPadding: 8
                            bottomPadding: 4
                            leftPadding: 9
                            rightPadding: 9
                            text: item.sectionTitle.toUpperCase()
                            textFormat: Text.PlainText
                            color: root.theme.textFaint
                            font.family: Theme.systemFontFamily
                            font.pointSize: Theme.fontPointSize(10)
                            font.weight: Font.DemiBold
                            font.letterSpacing: 0.5
                        }
                        Item {
                            visible: item.showsRuleBefore
                            width: parent.width
                            height: 11
                            Rectangle { x: 5; y: 5; width: parent.width - 10; height: 1; color: root.theme.separator }
                        }
                        ChatSelectRowView {
                            objectName: "row-" + item.rowId
                            width: parent.width
                            title: item.title
                            detail: item.detail
                            agent: item.agent
                            icon: item.icon
                            badge: item.badge
                            isSelected: item.isSelected
                            isHighlighted: item.isHighlighted
                            theme: root.theme
                            onHovered: root.selectState.highlight(item.rowId)
                            onPicked: root.presenter.pick(item.index)
                        }
                    }
                }
            }
        }
    }
}
