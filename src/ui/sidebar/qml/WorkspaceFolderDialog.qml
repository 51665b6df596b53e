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
    // Qt's own dialog draws its path bar on a fixed white ground that no palette reaches,
    // which leaves the path unreadable in the dark appearance; once shown, it takes the
    // window's base colour like the rest of the dialog.
    onVisibleChanged: if (visible) Qt.callLater(groundPathBar)
    function groundPathBar() {
        const window = dialog.parentWindow
        if (!window)
            return
        const visit = (item) => {
            if (item.upButtonSpacing !== undefined && item.background)
                item.background.color = Qt.binding(() => item.palette.base)
            for (let i = 0; i < item.children.length; ++i)
                visit(item.children[i])
        }
        visit(window.contentItem)
    }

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
