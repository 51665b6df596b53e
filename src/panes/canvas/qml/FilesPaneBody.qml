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
                Loader {
                    anchors.fill: parent
                    active: documentArea.view === "editor"
                    sourceComponent: FilesEditorSurface {
                        model: root.model
                        documentID: root.model ? root.model.selectedID : ""
                        wrapsLines: softWrap.on
                        theme: root.theme
                        onCaretReported: (line, column, length) => {
                            root.caretLine = line
                            root.caretColumn = column
                            root.selectionLength = length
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
