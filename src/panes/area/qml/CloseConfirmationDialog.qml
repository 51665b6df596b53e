import QtQuick
import Qv.Kit as Kit
import Qv.PaneArea

// The confirmation in front of a close that would discard unsaved documents: a dimmed
// cover over the pane area with a card holding the question, its message and the two
// answers. Shown exactly while its confirmation is presented; Escape or a click on the
// cover is "Cancel".
Item {
    id: root
    property CloseConfirmation confirmation: null
    property Kit.ThemePalette theme: Kit.Theme.palette

    visible: confirmation !== null && confirmation.isPresented
    z: 100
    onVisibleChanged: if (visible) card.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: root.theme.isDark ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(0, 0, 0, 0.22)
        MouseArea {
            anchors.fill: parent
            onClicked: root.confirmation.dismiss()
        }
    }

    Rectangle {
        id: card
        objectName: "closeConfirmationCard"
        anchors.centerIn: parent
        width: Math.min(360, root.width - 32)
        height: column.implicitHeight + 40
        radius: 14
        // The panel fill is see-through (fully so in dark); on the window's background the
        // card stays readable over whatever it covers.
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
        Keys.onEscapePressed: root.confirmation.dismiss()
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10

            Text {
                objectName: "closeConfirmationTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: root.confirmation ? root.confirmation.title : ""
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(14)
                font.weight: Font.DemiBold
                color: root.theme.textPrimary
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "closeConfirmationMessage"
                width: parent.width
                textFormat: Text.PlainText
                text: root.confirmation ? root.confirmation.message : ""
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
                color: root.theme.textSecondary
                wrapMode: Text.Wrap
                // A long list of documents must not push the answers off a short window.
                maximumLineCount: 12
                elide: Text.ElideRight
            }
            Item { width: 1; height: 6 }
            Row {
                anchors.right: parent.right
                spacing: 8
                Kit.ActionButton {
                    objectName: "closeConfirmationCancel"
                    kind: Kit.PillButtonStyle.Secondary
                    title: root.confirmation ? root.confirmation.cancelTitle : ""
                    theme: root.theme
                    onClicked: root.confirmation.dismiss()
                }
                Kit.ActionButton {
                    objectName: "closeConfirmationConfirm"
                    kind: Kit.PillButtonStyle.Primary
                    title: root.confirmation ? root.confirmation.confirmTitle : ""
                    theme: root.theme
                    onClicked: root.confirmation.confirm()
                }
            }
        }
    }
}
