import QtQuick
import Qv.Kit as Kit
import Qv.Panes

// Laid over one workspace section of the sidebar: lights its drop slot as the pane drag
// controller says.
WorkspaceDropSlot {
    id: root
    property var controller: null
    property string workspaceID

    highlight: feedback.highlight

    WorkspaceDropFeedbackModel {
        id: feedback
        controller: root.controller
        workspaceID: root.workspaceID
        targetsEnabled: root.PaneDropTargetsEnabledKey.enabled
    }
}
