import QtQuick
import Qv.Kit
import Qv.Files

// A previewed PDF: its pages in one vertical column, each at the view's width, on the
// document grey, with its caption. Bytes that hold no PDF leave only the grey and caption.
Rectangle {
    id: root

    property string name
    property var bytes: new ArrayBuffer(0)
    property ThemePalette theme: Theme.palette
    readonly property alias pages: pdf

    color: theme.paneSurfaceFill

    FilesPdfPages {
        id: pdf
        name: root.name
        bytes: root.bytes
    }

    ListView {
        id: list
        objectName: "pageList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: caption.top
        clip: true
        spacing: 8
        topMargin: 8
        bottomMargin: 8
        boundsBehavior: Flickable.StopAtBounds
        model: pdf
        Accessible.role: Accessible.Graphic
        Accessible.name: "Preview of " + root.name
        delegate: Item {
            id: pageSlot
            required property int page
            required property real pointWidth
            required property real pointHeight
            objectName: "page" + page
            x: 8
            width: list.width - 16
            height: pointWidth > 0 ? Math.round(width * pointHeight / pointWidth) : 0
            FilesPdfPageItem {
                objectName: "pageItem"
                anchors.fill: parent
                pages: pdf
                page: pageSlot.page
            }
        }
    }
    FilesPreviewCaption {
        id: caption
        objectName: "caption"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        theme: root.theme
        text: pdf.caption
    }
}
