import QtQuick
import QtQuick.Controls
import Qv.Kit
import Qv.Chat

// One tool call or shell command of a work group: its icon, name, short argument and status
// mark on one line that opens onto the full output in a box of at most 256 points, which
// scrolls. Whether it is open is kept by the owner (rowState) under the item's id.
Item {
    id: root
    required property var entry
    property bool turnRunning: false
    property TranscriptRowState rowState: null
    required property TranscriptClock clock
    property ThemePalette theme: Theme.palette

    readonly property bool expanded: rowState ? rowState.revision >= 0 && rowState.expanded(entry.id) : false
    readonly property bool hovering: hit.containsMouse
    readonly property string mark: turnRunning ? entry.markRunning : entry.markIdle
    readonly property var spring: SpringMotion.parameters(0.18, 0.85)

    implicitWidth: 320
    implicitHeight: line.height + (outputLoader.item ? outputLoader.item.height : 0)

    Item {
        id: line
        objectName: "entryLine"
        width: root.width
        height: 24

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: root.theme.hoverFill
            visible: root.hovering && root.entry.hasOutput
        }
        Item {
            id: iconFrame
            x: 2
            y: 2
            width: 20
            height: 20
            SymbolIcon {
                objectName: "entryIcon"
                anchors.centerIn: parent
                width: 12
                height: 12
                name: root.entry.symbol
                color: root.theme.textSecondary
                lineWidth: 2.25
            }
        }
        Row {
            id: words
            x: iconFrame.x + iconFrame.width + 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            readonly property real room: trailing.x - 6 - x
            Text {
                id: label
                objectName: "entryLabel"
                text: root.entry.label
                textFormat: Text.PlainText
                color: root.entry.failed ? root.theme.statusFailed : root.theme.textPrimary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(12)
                font.weight: Font.Medium
                width: Math.min(implicitWidth, words.room)
                elide: Text.ElideRight
            }
            Text {
                objectName: "entryArgument"
                visible: root.entry.argument !== ""
                text: root.entry.argument
                textFormat: Text.PlainText
                color: root.theme.textFaint
                font.family: root.entry.isCommand ? Theme.monospaceFontFamily : Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(12)
                width: Math.max(0, Math.min(implicitWidth, words.room - label.width - 6))
                elide: Text.ElideMiddle
                anchors.baseline: label.baseline
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 2
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Item {
                width: 10
                height: 16
                visible: root.entry.hasOutput
                SymbolIcon {
                    objectName: "entryChevron"
                    anchors.centerIn: parent
                    width: 9
                    height: 9
                    name: "chevron.down"
                    color: root.theme.textFaint
                    lineWidth: 2.75
                    opacity: root.hovering || root.expanded ? 1 : 0
                    rotation: root.expanded ? 180 : 0
                    Behavior on rotation {
                        enabled: !Theme.reduceMotion
                        SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon }
                    }
                }
            }
            Item {
                objectName: "entryStatus"
                width: 16
                height: 16
                SymbolIcon {
                    anchors.centerIn: parent
                    visible: root.mark !== "pulse"
                    width: 10
                    height: 10
                    name: root.mark === "pulse" ? "" : root.mark
                    lineWidth: 3
                    color: root.mark === "xmark" ? root.theme.statusFailed : root.theme.textFaint
                    opacity: root.mark === "minus" ? 0.7 : 1
                }
                Loader {
                    anchors.centerIn: parent
                    active: root.mark === "pulse"
                    sourceComponent: PulseDot {
                        objectName: "entryPulse"
                        clock: root.clock
                        size: 5
                        color: root.theme.textFaint
                    }
                }
            }
        }
        RoundedHitArea {
            id: hit
            anchors.fill: parent
            radius: 6
            clickable: root.entry.hasOutput
            onClicked: {
                if (root.entry.hasOutput && root.rowState)
                    root.rowState.setExpanded(root.entry.id, !root.expanded)
            }
        }
        HelpTip {
            text: root.entry.tooltip
            shown: root.hovering
            theme: root.theme
        }
    }

    // Laid out only while open.
    Loader {
        id: outputLoader
        objectName: "entryOutput"
        y: line.height
        width: root.width
        active: root.expanded
        sourceComponent: Item {
            width: outputLoader.width
            height: 2 + 4 + scroller.height
            Rectangle {
                x: 28
                y: 2
                width: 1
                height: parent.height - 2
                color: root.theme.blockStroke
            }
            Flickable {
                id: scroller
                objectName: "outputScroller"
                x: 40
                y: 6
                width: parent.width - x
                height: Math.min(256, output.implicitHeight)
                contentWidth: width
                contentHeight: output.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                TextEdit {
                    id: output
                    objectName: "outputText"
                    width: scroller.width - 10
                    text: root.entry.text
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    color: root.theme.textSecondary
                    selectionColor: root.theme.selectedFill
                    font.family: Theme.monospaceFontFamily
                    font.pointSize: Theme.fontPointSize(11)
                }
                TextLineSpacing {
                    document: output.textDocument
                    extra: 2
                }
            }
        }
    }
}
