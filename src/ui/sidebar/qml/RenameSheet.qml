import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Controls
import Qv.Kit as Kit
import Qv.Sidebar

// The rename sheet: a small in-window alert with the request's title, one field bound to the
// draft, the help line, and "Cancel" and "Rename". Shown exactly while the sidebar holds a
// request; any way of closing it clears the request. Return is "Rename", Escape "Cancel".
Controls.Popup {
    id: sheet
    required property SidebarView view
    property Kit.ThemePalette theme: Kit.Theme.palette

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 300
    modal: true
    focus: true
    padding: 18
    visible: view.renamePending
    closePolicy: Controls.Popup.CloseOnEscape
    onClosed: view.dismissRename()
    onOpened: field.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: sheet.theme.panelFill
        border.width: 1
        border.color: sheet.theme.panelStroke
        antialiasing: true
    }

    contentItem: Column {
        spacing: 10
        Text {
            objectName: "renameTitle"
            width: parent.width
            text: sheet.view.renameTitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: sheet.theme.textPrimary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(13)
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "renameMessage"
            width: parent.width
            text: sheet.view.renameMessage
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: sheet.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11)
        }
        Controls.TextField {
            id: field
            objectName: "renameField"
            width: parent.width
            placeholderText: sheet.view.renameFieldLabel
            text: sheet.view.renameDraft
            onTextEdited: sheet.view.renameDraft = text
            onAccepted: sheet.view.commitRename()
            color: sheet.theme.textPrimary
            placeholderTextColor: sheet.theme.textFaint
            selectByMouse: true
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            background: Rectangle {
                implicitHeight: 28
                radius: 6
                color: sheet.theme.background
                border.width: 1
                border.color: field.activeFocus ? sheet.theme.accent : sheet.theme.panelStroke
            }
            Accessible.name: sheet.view.renameFieldLabel
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Controls.Button {
                objectName: "renameCancel"
                text: "Cancel"
                onClicked: sheet.view.dismissRename()
            }
            Controls.Button {
                objectName: "renameCommit"
                text: "Rename"
                highlighted: true
                onClicked: sheet.view.commitRename()
            }
        }
    }
}
