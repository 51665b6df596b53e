import QtQuick
import QtQuick.Dialogs
import Qv.Kit as Kit
import Qv.Files
import Qv.PaneCanvas

// The editor of the selected ready document over a flat grey ground, with the save-error
// strip along its bottom while the last save failed. The editor is made for one document
// id: another document gets a new editor with its own undo history, and the text it reads
// and writes is always that document's, so a late edit never lands in another tab.
Rectangle {
    id: root
    objectName: "filesEditorSurface"
    property FilesPaneModel model
    property string documentID
    property bool wrapsLines: true
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal caretReported(int line, int column, int selectionLength)

    readonly property Item editor: editorLoader.item
    readonly property string saveIssue: model ? (model.revision, model.saveIssueOf(documentID)) : ""

    color: theme.isDark ? Qt.rgba(20 / 255, 20 / 255, 20 / 255, 1) : Qt.rgba(250 / 255, 250 / 255, 250 / 255, 1)

    Component {
        id: editorComponent
        FilesEditorView {
            id: editorView
            readonly property string documentID: root.documentID
            text: root.model ? (root.model.revision, root.model.textOf(documentID)) : ""
            language: root.model ? root.model.languageOf(documentID) : "plain"
            indentTabs: root.model ? root.model.indentTabsOf(documentID) : false
            indentWidth: root.model ? root.model.indentWidthOf(documentID) : 4
            wrapsLines: root.wrapsLines
            fontSize: 12
            theme: root.theme
            onTextEdited: edited => root.model.writeText(documentID, edited)
            onCaretChanged: (line, column, length) => root.caretReported(line, column, length)
        }
    }
    // Keyed by the document id: a change of id unloads the old editor before the new one
    // is made.
    Loader {
        id: editorLoader
        anchors.fill: parent
        property string loadedFor
        sourceComponent: editorComponent
        active: root.documentID !== "" && loadedFor === root.documentID
        Component.onCompleted: loadedFor = root.documentID
    }
    Connections {
        target: root
        function onDocumentIDChanged() {
            editorLoader.loadedFor = ""
            editorLoader.loadedFor = root.documentID
        }
    }

    FilesSaveErrorStrip {
        objectName: "filesSaveIssueStrip"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.saveIssue !== ""
        message: root.saveIssue
        canRetry: root.model ? (root.model.revision, root.model.saveIssueCanRetry(root.documentID)) : false
        canOverwrite: root.model ? (root.model.revision, root.model.saveIssueCanOverwrite(root.documentID)) : false
        theme: root.theme
        onRetry: root.model.saveDocument(root.documentID)
        onOverwrite: root.model.saveDocumentAnyway(root.documentID)
        onSaveAs: saveAsDialog.open()
        onRevert: root.model.revertDocument(root.documentID)
    }

    // The desktop's save dialog where there is one (Qt's own otherwise), in the file's folder
    // with its name, to any folder the user picks.
    FileDialog {
        id: saveAsDialog
        objectName: "filesSaveAsDialog"
        title: "Save As"
        fileMode: FileDialog.SaveFile
        modality: Qt.ApplicationModal
        currentFolder: root.model ? Qt.resolvedUrl(root.model.fileURLOf(root.documentID).toString().replace(/\/[^\/]*$/, "")) : ""
        selectedFile: root.model ? root.model.fileURLOf(root.documentID) : ""
        onAccepted: root.model.saveDocumentAs(root.documentID, selectedFile)
    }
}
