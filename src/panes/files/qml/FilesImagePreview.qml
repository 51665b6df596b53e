import QtQuick
import Qv.Kit
import Qv.Files

// A previewed picture on the document grey, with its caption; the "couldn't be decoded"
// notice in its place when no installed reader takes the bytes.
Rectangle {
    id: root

    property string name
    property var bytes: new ArrayBuffer(0)
    property ThemePalette theme: Theme.palette
    readonly property alias source: pictureSource

    color: theme.paneSurfaceFill

    FilesPictureSource {
        id: pictureSource
        name: root.name
        bytes: root.bytes
    }

    FilesPictureItem {
        id: pictureItem
        objectName: "picture"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: caption.top
        visible: pictureSource.status === FilesPictureSource.Decoded
        source: pictureSource
        padding: 16
        Accessible.role: Accessible.Graphic
        Accessible.name: "Preview of " + root.name
    }
    FilesEditorNotice {
        objectName: "undecodable"
        anchors.fill: pictureItem
        visible: pictureSource.status === FilesPictureSource.Failed
        theme: root.theme
        icon: "photo"
        title: root.name + " couldn't be decoded"
        detail: "The bytes are there, but no installed image decoder reads this file."
    }
    FilesPreviewCaption {
        id: caption
        objectName: "caption"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        theme: root.theme
        text: pictureSource.caption
    }
}
