import QtQuick
import Qv.Kit

// A question over a page: a dimmed cover with a card that says what will happen and offers
// the action and a way out. Escape, a click on the cover and the cancel button all cancel;
// without a cancel title the card is a notice with one button. Child names start with
// `namePrefix` ("Title", "Message", "Confirm", "Cancel", "Cover", "Card") so tests and
// accessibility find them.
Item {
    id: root
    property bool shown: false
    property string title
    property string message
    property string confirmTitle: "Delete"
    property string cancelTitle: "Cancel"
    property string namePrefix: "confirmation"
    property ThemePalette theme: Theme.palette
    // Items shown between the message and the buttons, as wide as the text.
    default property alias content: slot.data
    signal confirmed()
    signal cancelled()

    visible: shown
    z: 100
    // Wider cards for questions that show content of their own.
    property real cardWidth: 360
    onVisibleChanged: if (visible) card.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: root.theme.isDark ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(0, 0, 0, 0.22)
        MouseArea {
            objectName: root.namePrefix + "Cover"
            anchors.fill: parent
            onClicked: root.cancelled()
        }
    }

    Rectangle {
        id: card
        objectName: root.namePrefix + "Card"
        anchors.centerIn: parent
        width: Math.min(root.cardWidth, root.width - 32)
        height: column.implicitHeight + 40
        radius: 14
        // The panel fill is translucent: the page must not show through the question.
        color: root.theme.background
        border.color: root.theme.panelStroke
        border.width: 1
        focus: true
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: root.theme.panelFill
            border.color: root.theme.panelStroke
            border.width: 1
        }
        Keys.onEscapePressed: root.cancelled()
        Keys.onReturnPressed: root.confirmed()
        Keys.onEnterPressed: root.confirmed()
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10
            Text {
                objectName: root.namePrefix + "Title"
                width: parent.width
                visible: text.length > 0
                text: root.title
                textFormat: Text.PlainText
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(14)
                font.weight: Font.DemiBold
                color: root.theme.textPrimary
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Text {
                objectName: root.namePrefix + "Message"
                width: parent.width
                visible: text.length > 0
                text: root.message
                textFormat: Text.PlainText
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(12)
                color: root.theme.textSecondary
                wrapMode: Text.Wrap
            }
            Column {
                id: slot
                width: parent.width
                spacing: 8
                visible: children.length > 0
            }
            Item { width: 1; height: 6 }
            Row {
                anchors.right: parent.right
                spacing: 8
                ActionButton {
                    objectName: root.namePrefix + "Confirm"
                    kind: PillButtonStyle.Primary
                    title: root.confirmTitle
                    theme: root.theme
                    onClicked: root.confirmed()
                }
                ActionButton {
                    objectName: root.namePrefix + "Cancel"
                    visible: root.cancelTitle.length > 0
                    kind: PillButtonStyle.Secondary
                    title: root.cancelTitle
                    theme: root.theme
                    onClicked: root.cancelled()
                }
            }
        }
    }
}
