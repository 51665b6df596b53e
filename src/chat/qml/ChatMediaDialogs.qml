import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Qv.Kit
import Qv.Chat

// The window's dialogs for links and media in answers: where to save a copy, whether to open
// an address that does not open at once (shown whole), and why a save failed.
Item {
    id: root
    property ChatMediaActions actions: ChatMediaActions
    property ThemePalette theme: Theme.palette

    FileDialog {
        id: saveDialog
        objectName: "mediaSaveDialog"
        fileMode: FileDialog.SaveFile
        modality: Qt.ApplicationModal
        title: "Save a Copy"
        currentFolder: root.actions.saveChooser.startFolder
        selectedFile: root.actions.saveChooser.startFolder + "/" + encodeURIComponent(root.actions.saveChooser.suggestedName)
        onAccepted: root.actions.saveChooser.finish(selectedFile)
        onRejected: root.actions.saveChooser.cancel()
    }
    Connections {
        target: root.actions.saveChooser
        function onOpenChanged() {
            if (root.actions.saveChooser.open)
                saveDialog.open()
            else if (saveDialog.visible)
                saveDialog.close()
        }
    }

    Dialog {
        id: confirm
        objectName: "openAddressDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(480, parent ? parent.width - 40 : 480)
        modal: true
        visible: root.actions.confirming
        title: "Open this address?"
        standardButtons: Dialog.Open | Dialog.Cancel
        onAccepted: root.actions.confirmOpen()
        onRejected: root.actions.cancelOpen()
        contentItem: TextEdit {
            objectName: "pendingAddress"
            text: root.actions.pendingAddress
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            readOnly: true
            selectByMouse: true
            font.family: Theme.monospaceFontFamily
            font.pointSize: Theme.fontPointSize(11.5)
        }
    }

    Dialog {
        objectName: "saveFailureDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 40 : 420)
        modal: true
        visible: root.actions.failureMessage.length > 0
        title: "Couldn't save file"
        standardButtons: Dialog.Ok
        onClosed: root.actions.dismissFailure()
        contentItem: Label {
            text: root.actions.failureMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
