import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Controls
import Qv.Kit as Kit

// The confirmation before an agent is deleted, shown exactly while the window holds an agent
// waiting for it: its title names the agent, its message says what goes and what keeps
// running. "Delete" deletes; "Cancel", Escape and a click outside only let the agent go.
// When the deletion was refused or part of it failed, a notice says which parts afterwards.
Item {
    id: root
    // The ContentView: deletionPending, deletionTitle, deletionMessage, deletionNotice.
    required property var navigation
    property Kit.ThemePalette theme: Kit.Theme.palette

    component SheetBackground: Rectangle {
        radius: 12
        color: root.theme.panelFill
        border.width: 1
        border.color: root.theme.panelStroke
        antialiasing: true
    }
    component SheetText: Text {
        width: parent.width
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.family: Kit.Theme.systemFontFamily
    }

    Controls.Popup {
        id: dialog
        objectName: "agentDeletionDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 320
        modal: true
        focus: true
        padding: 18
        visible: root.navigation !== null && root.navigation.deletionPending
        closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
        // Any way of closing lets the agent go; after Delete it is already gone.
        onClosed: if (root.navigation) root.navigation.cancelAgentDeletion()
        background: SheetBackground {}
        contentItem: Column {
            spacing: 10
            SheetText {
                objectName: "deletionTitle"
                text: root.navigation ? root.navigation.deletionTitle : ""
                color: root.theme.textPrimary
                font.pointSize: Kit.Theme.fontPointSize(13)
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
                maximumLineCount: 2
            }
            SheetText {
                objectName: "deletionMessage"
                text: root.navigation ? root.navigation.deletionMessage : ""
                color: root.theme.textSecondary
                font.pointSize: Kit.Theme.fontPointSize(11)
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Controls.Button {
                    objectName: "deletionCancel"
                    text: "Cancel"
                    onClicked: root.navigation.cancelAgentDeletion()
                }
                Controls.Button {
                    id: deleteButton
                    objectName: "deletionConfirm"
                    text: "Delete"
                    onClicked: root.navigation.confirmAgentDeletion()
                    contentItem: Text {
                        text: deleteButton.text
                        color: root.theme.statusFailed
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12)
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }

    Controls.Popup {
        id: notice
        objectName: "agentDeletionNotice"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 340
        modal: true
        focus: true
        padding: 18
        visible: root.navigation !== null && !root.navigation.deletionPending && root.navigation.deletionNotice !== ""
        closePolicy: Controls.Popup.CloseOnEscape
        onClosed: if (root.navigation) root.navigation.dismissDeletionNotice()
        background: SheetBackground {}
        contentItem: Column {
            spacing: 10
            SheetText {
                objectName: "deletionNoticeText"
                text: root.navigation ? root.navigation.deletionNotice : ""
                color: root.theme.textPrimary
                font.pointSize: Kit.Theme.fontPointSize(12)
            }
            Controls.Button {
                anchors.right: parent.right
                objectName: "deletionNoticeOK"
                text: "OK"
                onClicked: root.navigation.dismissDeletionNotice()
            }
        }
    }
}
