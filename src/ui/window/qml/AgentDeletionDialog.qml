import QtQuick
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

    Kit.ConfirmationSheet {
        objectName: "agentDeletionDialog"
        anchors.fill: parent
        theme: root.theme
        namePrefix: "deletion"
        shown: root.navigation !== null && root.navigation.deletionPending
        title: root.navigation ? root.navigation.deletionTitle : ""
        message: root.navigation ? root.navigation.deletionMessage : ""
        onConfirmed: root.navigation.confirmAgentDeletion()
        onCancelled: root.navigation.cancelAgentDeletion()
    }

    Kit.ConfirmationSheet {
        objectName: "agentDeletionNotice"
        anchors.fill: parent
        theme: root.theme
        namePrefix: "deletionNotice"
        shown: root.navigation !== null && !root.navigation.deletionPending && root.navigation.deletionNotice !== ""
        message: root.navigation ? root.navigation.deletionNotice : ""
        confirmTitle: "OK"
        cancelTitle: ""
        onConfirmed: root.navigation.dismissDeletionNotice()
        onCancelled: root.navigation.dismissDeletionNotice()
    }
}
