import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Plugins

// The Plugins destination: the search field, every plugin as a card in an adaptive grid
// with the connected ones first, and a note on how plugins reach the agents. The query and
// the order of the cards are the page model's; a card moving to its new place keeps its
// own state (hover, open key panel, typed key) because the rows are keyed by plugin id.
Item {
    id: root
    objectName: "pluginsPage"
    property Kit.ThemePalette theme: Kit.Theme.palette
    // The application's PluginConnectionStore.
    property alias store: pageModel.store
    readonly property alias model: pageModel

    PluginsPageModel {
        id: pageModel
    }

    Controls.ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        Controls.ScrollBar.vertical.policy: Controls.ScrollBar.AlwaysOff
        Controls.ScrollBar.horizontal.policy: Controls.ScrollBar.AlwaysOff

        Item {
            width: scroller.availableWidth
            implicitHeight: column.implicitHeight + 40

            ColumnLayout {
                id: column
                // At most 880 wide with its padding, centred in the page.
                width: pageModel.gridWidth(parent.width)
                x: (parent.width - width) / 2
                y: 20
                spacing: 10

                Text {
                    objectName: "pluginsLoadNotice"
                    visible: pageModel.loadNotice !== ""
                    Layout.fillWidth: true
                    text: pageModel.loadNotice
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: root.theme.statusFailed
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11.5)
                }

                PluginSearchField {
                    Layout.fillWidth: true
                    theme: root.theme
                    text: pageModel.query
                    onTextEdited: (text) => pageModel.query = text
                }

                Item {
                    id: grid
                    objectName: "pluginGrid"
                    Layout.fillWidth: true
                    visible: cards.count > 0
                    implicitHeight: grid.contentHeight

                    readonly property int columns: pageModel.columnsFor(width)
                    readonly property real cellWidth: Math.min(360, (width - 10 * (columns - 1)) / columns)
                    property var rowTops: []
                    property real contentHeight: 0
                    // Cards take their first places without moving there.
                    property bool animate: false
                    readonly property var spring: Kit.SpringMotion.parameters(0.18, 0.85)

                    function relayout() {
                        const tops = []
                        let top = 0
                        for (let first = 0; first < cards.count; first += grid.columns) {
                            let tallest = 0
                            for (let i = first; i < Math.min(first + grid.columns, cards.count); ++i) {
                                const item = cards.itemAt(i)
                                if (item)
                                    tallest = Math.max(tallest, item.implicitHeight)
                            }
                            tops.push(top)
                            top += tallest + 10
                        }
                        grid.rowTops = tops
                        grid.contentHeight = Math.max(0, top - 10)
                        grid.animate = true
                    }
                    function scheduleRelayout() { Qt.callLater(grid.relayout) }

                    onColumnsChanged: grid.scheduleRelayout()
                    Component.onCompleted: grid.relayout()
                    Connections {
                        target: pageModel.rows
                        function onRowsInserted() { grid.scheduleRelayout() }
                        function onRowsRemoved() { grid.scheduleRelayout() }
                        function onRowsMoved() { grid.scheduleRelayout() }
                        function onModelReset() { grid.scheduleRelayout() }
                    }

                    Repeater {
                        id: cards
                        model: pageModel.rows
                        delegate: PluginCard {
                            id: cardItem
                            page: pageModel
                            theme: root.theme
                            width: grid.cellWidth
                            height: implicitHeight
                            x: (index % grid.columns) * (grid.cellWidth + 10)
                            y: grid.rowTops[Math.floor(index / grid.columns)] ?? 0
                            onImplicitHeightChanged: grid.scheduleRelayout()
                            Behavior on x {
                                enabled: grid.animate && !Kit.Theme.reduceMotion
                                SpringAnimation {
                                    spring: grid.spring.spring
                                    damping: grid.spring.damping
                                    mass: grid.spring.mass
                                    epsilon: grid.spring.epsilon
                                }
                            }
                            Behavior on y {
                                enabled: grid.animate && !Kit.Theme.reduceMotion
                                SpringAnimation {
                                    spring: grid.spring.spring
                                    damping: grid.spring.damping
                                    mass: grid.spring.mass
                                    epsilon: grid.spring.epsilon
                                }
                            }
                        }
                    }
                }

                Text {
                    objectName: "noMatchText"
                    visible: cards.count === 0
                    Layout.fillWidth: true
                    topPadding: 20
                    bottomPadding: 20
                    horizontalAlignment: Text.AlignHCenter
                    text: pageModel.noMatchText
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11.5)
                }

                Text {
                    objectName: "pluginsNote"
                    Layout.fillWidth: true
                    text: pageModel.note
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
            }
        }
    }
}
