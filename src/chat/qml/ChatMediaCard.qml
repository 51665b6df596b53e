import QtQuick
import QtQuick.Controls
import Qv.Kit
import Qv.Chat

// A media reference inside an answer: for an image a clickable preview above the bar, for a
// video or a file the bar alone. The bar names the item and offers Save and Open.
Item {
    id: root
    objectName: "mediaCard"
    property url url
    property string kind: "file"
    property string title
    property string accessibleText
    property ThemePalette theme: Theme.palette
    property ChatMediaActions actions: ChatMediaActions
    readonly property string previewStatus: preview.item ? preview.item.status : ""

    implicitWidth: 320
    implicitHeight: content.implicitHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: root.accessibleText

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.theme.blockFill
    }
    Column {
        id: content
        width: parent.width
        Loader {
            id: preview
            width: parent.width
            active: root.kind === "image"
            sourceComponent: Item {
                id: previewArea
                readonly property alias status: picture.status
                width: content.width
                implicitHeight: picture.status === "ready"
                                ? Math.min(320, picture.imageSize.height * Math.min(1, width / Math.max(1, picture.imageSize.width)))
                                : 180
                height: implicitHeight
                ChatPreviewImage {
                    id: picture
                    objectName: "previewImage"
                    anchors.fill: parent
                    source: root.url
                    loader: root.actions ? root.actions.previewLoader : null
                }
                // Top corners as the card's; the bar below squares the bottom.
                RoundedEdgeRect {
                    anchors.fill: parent
                    visible: picture.status !== "ready"
                    edge: "top"
                    radius: 10
                    color: root.theme.chipFill
                }
                MouseArea {
                    id: openArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.actions.open(root.url)
                    HelpTip {
                        text: "Open " + root.title
                        shown: openArea.containsMouse
                        theme: root.theme
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Open " + root.title
                }
                Rectangle {
                    objectName: "loadPreviewButton"
                    visible: picture.status === "blocked"
                    anchors.centerIn: parent
                    width: loadText.implicitWidth + 20
                    height: 24
                    radius: 6
                    color: root.theme.blockFill
                    border.width: 1
                    border.color: root.theme.blockStroke
                    Text {
                        id: loadText
                        anchors.centerIn: parent
                        text: "Load preview"
                        color: root.theme.textSecondary
                        font.family: Theme.systemFontFamily
                        font.weight: Font.Medium
                        font.pointSize: Theme.fontPointSize(11)
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: picture.loadPreview()
                    }
                }
            }
        }
        Item {
            id: bar
            objectName: "mediaToolbar"
            width: parent.width
            height: 38
            // Square top corners below a preview, rounded bottom corners always.
            RoundedEdgeRect {
                anchors.fill: parent
                visible: root.kind === "image"
                edge: "bottom"
                radius: 10
                color: root.theme.chipFill
            }
            Rectangle {
                anchors.fill: parent
                visible: root.kind !== "image"
                radius: 10
                color: root.theme.chipFill
            }
            Row {
                id: leading
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.right: buttons.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                SymbolIcon {
                    objectName: "kindIcon"
                    visible: root.kind !== "image"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    name: root.kind === "video" ? "film" : "doc"
                    color: root.theme.textSecondary
                    lineWidth: 2
                }
                Text {
                    objectName: "mediaTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: leading.width - (root.kind !== "image" ? 22 : 0)
                    text: root.title
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    color: root.theme.textSecondary
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(11)
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Repeater {
                    model: [
                        { name: "Save", symbol: "arrow.down", tip: "Save a copy of " + root.title },
                        { name: "Open", symbol: "arrow.up.right", tip: "Open " + root.title }
                    ]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "media" + modelData.name + "Button"
                        width: buttonRow.implicitWidth + 16
                        height: 22
                        radius: 6
                        color: root.theme.blockFill
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name
                        Row {
                            id: buttonRow
                            anchors.centerIn: parent
                            spacing: 4
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                name: modelData.symbol
                                color: root.theme.textSecondary
                                lineWidth: 2.5
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: modelData.name
                                color: root.theme.textSecondary
                                font.family: Theme.systemFontFamily
                                font.weight: Font.Medium
                                font.pointSize: Theme.fontPointSize(11)
                            }
                        }
                        MouseArea {
                            id: buttonArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            HelpTip {
                                text: modelData.tip
                                shown: buttonArea.containsMouse
                                theme: root.theme
                            }
                            onClicked: modelData.name === "Save" ? root.actions.save(root.url, root.kind, root.title)
                                                                 : root.actions.open(root.url)
                        }
                    }
                }
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: root.theme.blockStroke
    }
}
