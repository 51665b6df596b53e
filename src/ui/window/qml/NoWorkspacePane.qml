import QtQuick
import Qv.Kit as Kit

// The code area with no workspace: offers to add the first folder. The store's refusal or
// failure shows under the button.
EmptyStatePane {
    objectName: "noWorkspacePane"
    symbol: "folder.badge.plus"
    headline: "No workspaces yet"
    sentence: "A workspace is a folder on this computer — agents launch inside it."
    buttonTitle: "Add Workspace"
}
