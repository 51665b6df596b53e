import QtQuick
import Qv.Kit as Kit
import Qv.Automation

// The question before a routine is deleted: a dimmed cover over the page with a card naming
// the routine. Escape, a click on the cover and "Cancel" keep it; "Delete" removes it.
Item {
    id: root
    property var page: null
    property Kit.ThemePalette theme: Kit.Theme.palette

    visible: page !== null && page.confirming
    z: 100
    onVisibleChanged: if (visible) card.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: root.theme.isDark ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(0, 0, 0, 0.22)
        MouseArea {
            objectName: "routineDeleteCover"
            anchors.fill: parent
            onClicked: root.page.cancelDelete()
        }
    }

    Rectangle {
        id: card
        objectName: "routineDeleteCard"
        anchors.centerIn: parent
        width: Math.min(360, root.width - 32)
        height: column.implicitHeight + 40
        radius: 14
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
        Keys.onEscapePressed: root.page.cancelDelete()
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10
            Text {
                objectName: "routineDeleteTitle"
                width: parent.width
                text: root.page ? root.page.confirmTitle : ""
                textFormat: Text.PlainText
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(14)
                font.weight: Font.DemiBold
                color: root.theme.textPrimary
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: root.page ? root.page.confirmMessage : ""
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
                color: root.theme.textSecondary
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 6 }
            Row {
                anchors.right: parent.right
                spacing: 8
                Kit.ActionButton {
                    objectName: "routineDeleteConfirm"
                    kind: Kit.PillButtonStyle.Primary
                    title: "Delete"
                    theme: root.theme
                    onClicked: root.page.confirmDelete()
                }
                Kit.ActionButton {
                    objectName: "routineDeleteCancel"
                    kind: Kit.PillButtonStyle.Secondary
                    title: "Cancel"
                    theme: root.theme
                    onClicked: root.page.cancelDelete()
                }
            }
        }
    }
}
