import QtQuick
import Qv.Kit as Kit
import Qv.Files
import Qv.PaneCanvas

// Everything under a files pane's header: the tree beside the editor column (tabs, the view
// the selected document's state calls for, the status strip). A click anywhere in it
// focuses the pane while the pane is on screen.
Item {
    id: root
    objectName: "filesPaneBody"
    property FilesPaneModel model
    property bool isVisible: true
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal focusRequested()

    property int caretLine: 1
    property int caretColumn: 1
    property int selectionLength: 0
    readonly property FilesSplit split: split
    readonly property Item documentArea: documentArea

    function showCaret(line, column, length) {
        caretLine = line
        caretColumn = column
        selectionLength = length
    }

    FilesSoftWrapSetting { id: softWrap }

    // Sees every press first and lets it through, so the tree, tabs and editor still get it.
    MouseArea {
        objectName: "filesClickReporter"
        anchors.fill: parent
        z: 100
        enabled: root.isVisible
        propagateComposedEvents: true
        onPressed: mouse => {
            root.focusRequested()
            mouse.accepted = false
        }
    }

    FilesSplit {
        id: split
        anchors.fill: parent
        theme: root.theme
        tree: FilesTreeView {
            anchors.fill: parent
            session: root.model ? root.model.session : null
            theme: root.theme
        }
        editor: Column {
            anchors.fill: parent
            spacing: 0
            FilesTabStrip {
                id: tabs
                width: parent.width
                session: root.model ? root.model.session : null
                theme: root.theme
                onRequestClose: documentId => root.model.requestTabClose(documentId)
            }
            Item {
                id: documentArea
                objectName: "filesDocumentArea"
                width: parent.width
                height: parent.height - tabs.height - (strip.visible ? strip.height : 0)
                readonly property string view: root.model ? root.model.view : "notice"

                FilesEditorNotice {
                    objectName: "filesDocumentNotice"
                    anchors.fill: parent
                    visible: documentArea.view === "notice"
                    icon: root.model ? root.model.noticeIcon : ""
                    title: root.model ? root.model.noticeTitle : ""
                    detail: root.model ? root.model.noticeDetail : ""
                    isWarning: root.model ? root.model.noticeIsWarning : false
                    theme: root.theme
                    actions: root.model && root.model.noticeHasFileActions
                             ? [{ title: "Open With Default App", isPrimary: true,
                                  perform: () => root.model.openExternally(root.model.selectedID) },
                                { title: "Show in Files", isPrimary: false,
                                  perform: () => root.model.showInFiles(root.model.selectedID) }]
                             : []
                }
                // One editor per open document, made the first time its tab shows the
                // editor and kept until the tab closes: coming back to a tab finds its text
                // laid out and coloured, its caret and undo as they were.
                FilesTabsModel {
                    id: editorDocuments
                    session: root.model ? root.model.session : null
                }
                Repeater {
                    model: editorDocuments
                    delegate: Loader {
                        id: slot
                        required property string documentId
                        required property bool selected
                        readonly property bool shown: selected && documentArea.view === "editor"
                        property bool made: false
                        width: documentArea.width
                        height: documentArea.height
                        visible: shown
                        active: made || shown
                        onShownChanged: {
                            if (shown)
                                made = true
                            reportCaret()
                        }
                        onLoaded: reportCaret()
                        // The strip shows the caret of the editor on screen, never another tab's.
                        function reportCaret() {
                            const controller = shown && item && item.editor ? item.editor.controller : null
                            if (controller)
                                root.showCaret(controller.caretLine, controller.caretColumn, controller.selectionLength)
                            else if (shown)
                                root.showCaret(1, 1, 0)
                        }
                        sourceComponent: FilesEditorSurface {
                            model: root.model
                            documentID: slot.documentId
                            wrapsLines: softWrap.on
                            theme: root.theme
                            onCaretReported: (line, column, length) => {
                                if (slot.shown)
                                    root.showCaret(line, column, length)
                            }
                        }
                    }
                }
                Loader {
                    anchors.fill: parent
                    active: documentArea.view === "imagePreview"
                    sourceComponent: FilesImagePreview {
                        name: root.model ? root.model.selectedName : ""
                        bytes: root.model ? root.model.previewBytes : new ArrayBuffer(0)
                        theme: root.theme
                    }
                }
                Loader {
                    anchors.fill: parent
                    active: documentArea.view === "pdfPreview"
                    sourceComponent: FilesPDFPreview {
                        name: root.model ? root.model.selectedName : ""
                        bytes: root.model ? root.model.previewBytes : new ArrayBuffer(0)
                        theme: root.theme
                    }
                }
            }
            FilesStatusStrip {
                id: strip
                objectName: "filesStatusStrip"
                width: parent.width
                visible: root.model ? root.model.showsStatusStrip : true
                session: root.model ? root.model.session : null
                caretLine: root.caretLine
                caretColumn: root.caretColumn
                selectionLength: root.selectionLength
                theme: root.theme
            }
        }
    }

    // The tab-close question, in the same dialog every close that would drop drafts uses.
    Loader {
        anchors.fill: parent
        z: 200
        source: "qrc:/qt/qml/Qv/PaneArea/CloseConfirmationDialog.qml"
        onLoaded: {
            item.confirmation = Qt.binding(() => root.model ? root.model.tabClose : null)
            item.theme = Qt.binding(() => root.theme)
        }
    }
}
