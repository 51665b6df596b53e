import QtQuick
import Qv.Kit
import Qv.Chat

// The agent's visible reasoning behind a one-line disclosure: "Thinking…" while it streams,
// "Thought" after. Open, it shows the plain text beside a thin rule. Whether it is open is
// kept by the owner under the item's id.
Item {
    id: root
    objectName: "reasoningRow"
    required property string itemID
    property string text
    property bool streaming: false
    property TranscriptRowState rowState: null
    property ThemePalette theme: Theme.palette

    readonly property bool expanded: rowState ? rowState.revision >= 0 && rowState.expanded(itemID) : false
    readonly property var spring: SpringMotion.parameters(0.18, 0.85)

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
        id: column
        x: 4
        width: root.width - 8
        spacing: 4

        Item {
            id: disclosure
            objectName: "reasoningDisclosure"
            width: label.implicitWidth
            height: label.implicitHeight
            Row {
                id: label
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    name: "chevron.right"
                    color: root.theme.textFaint
                    lineWidth: 3
                    rotation: root.expanded ? 90 : 0
                    Behavior on rotation {
                        enabled: !Theme.reduceMotion
                        SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon }
                    }
                }
                Text {
                    objectName: "reasoningCaption"
                    text: root.streaming ? "Thinking\u2026" : "Thought"
                    textFormat: Text.PlainText
                    color: root.theme.textFaint
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(12)
                    font.weight: Font.Medium
                }
            }
            RoundedHitArea {
                anchors.fill: parent
                onClicked: {
                    if (root.rowState)
                        root.rowState.setExpanded(root.itemID, !root.expanded)
                }
            }
        }

        // Laid out only while open, so a folded row costs its one line.
        Loader {
            active: root.expanded
            width: parent.width
            sourceComponent: Item {
                implicitHeight: body.implicitHeight + 2
                Rectangle {
                    x: 4
                    width: 1
                    height: parent.height
                    color: root.theme.blockStroke
                }
                TextEdit {
                    id: body
                    objectName: "reasoningText"
                    x: 14
                    y: 2
                    width: parent.width - 14
                    text: root.text
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    color: root.theme.textSecondary
                    selectionColor: root.theme.selectedFill
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(12)
                }
                TextLineSpacing {
                    document: body.textDocument
                    extra: 2
                }
            }
        }
    }
}
