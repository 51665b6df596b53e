import QtQuick
import Qv.Kit
import Qv.Chat

// What the user sent: a tinted bubble with the attached files (shown, never removable here)
// above the plain, selectable text. A long message folds to its first 8 lines; whether it is
// open is kept by the owner under the item's id, so it survives the delegate.
Item {
    id: root
    objectName: "userRow"
    required property string itemID
    property string text
    property var attachments: []
    property bool isLong: false
    // The beginning of a long message, all a folded one lays out.
    property string foldedText
    property TranscriptRowState rowState: null
    property ThemePalette theme: Theme.palette

    readonly property bool expanded: rowState ? rowState.revision >= 0 && rowState.expanded(itemID) : false
    readonly property bool folded: isLong && !expanded
    readonly property var spring: SpringMotion.parameters(0.18, 0.85)

    implicitWidth: 320
    implicitHeight: column.height + 22

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.theme.chipFill
        antialiasing: true
    }

    Column {
        id: column
        x: 14
        y: 11
        width: root.width - 28
        spacing: 6

        Flickable {
            objectName: "attachmentStrip"
            visible: root.attachments.length > 0
            width: parent.width
            height: 28
            contentWidth: chips.implicitWidth
            contentHeight: 28
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            interactive: contentWidth > width
            boundsBehavior: Flickable.StopAtBounds
            Row {
                id: chips
                spacing: 6
                Repeater {
                    model: root.attachments
                    LocalAttachmentChip {
                        required property var modelData
                        path: modelData.path
                        displayName: modelData.displayName
                        isDirectory: modelData.isDirectory
                        removable: false
                        theme: root.theme
                    }
                }
            }
        }

        Item {
            id: textBox
            width: parent.width
            // Eight lines of the message while folded, all of them otherwise.
            readonly property real foldedHeight: Math.min(message.implicitHeight, 8 * (metrics.lineSpacing + 3))
            height: root.folded ? foldedHeight : message.implicitHeight
            clip: root.isLong
            Behavior on height {
                enabled: !Theme.reduceMotion && root.isLong
                SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon }
            }
            FontMetrics {
                id: metrics
                font: message.font
            }
            TextEdit {
                id: message
                objectName: "userText"
                width: parent.width
                text: root.folded && root.foldedText !== "" ? root.foldedText : root.text
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                readOnly: true
                selectByMouse: true
                color: root.theme.textPrimary
                selectionColor: root.theme.selectedFill
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(13)
            }
            TextLineSpacing {
                document: message.textDocument
                extra: 3
            }
        }

        Item {
            objectName: "showMoreButton"
            visible: root.isLong
            width: moreText.implicitWidth
            height: moreText.implicitHeight + 2
            Text {
                id: moreText
                objectName: "showMoreText"
                text: root.expanded ? "Show less" : "Show more"
                textFormat: Text.PlainText
                color: root.theme.textSecondary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(11)
                font.weight: Font.Medium
            }
            RoundedHitArea {
                anchors.fill: parent
                onClicked: {
                    if (root.rowState)
                        root.rowState.setExpanded(root.itemID, !root.expanded)
                }
            }
        }
    }
}
