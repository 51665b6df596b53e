import QtQuick
import QtQuick.Dialogs
import Qv.Sidebar

// The folder chooser of "Add Workspace" when the desktop offers none of its own, shown while
// the chooser holds a request (also when made while one is out). Qt's folder dialog picks one
// folder per visit.
FolderDialog {
    id: dialog
    objectName: "workspaceFolderDialog"
    required property QuickFolderChooser chooser

    title: chooser.message
    acceptLabel: chooser.prompt
    modality: Qt.ApplicationModal
    currentFolder: chooser.startFolder
    onAccepted: chooser.finish([selectedFolder])
    onRejected: chooser.cancel()
    Component.onCompleted: if (chooser.open) open()

    Connections {
        target: dialog.chooser
        function onOpenChanged() {
            if (dialog.chooser.open)
                dialog.open()
            else if (dialog.visible)
                dialog.close()
        }
    }
}
