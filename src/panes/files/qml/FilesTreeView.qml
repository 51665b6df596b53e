import QtQuick
import Qv.Kit
import Qv.Files

// The workspace as an indented tree beside the editor, built line by line as it scrolls.
// A click on a file opens it; on a folder, expands or collapses it. While the root is not
// listed, empty or failed, a small notice stands in its place.
Rectangle {
    id: root

    // The pane's FilesSession.
    property QtObject session
    property ThemePalette theme: Theme.palette

    // The block tint is translucent: it lies over the pane's own surface.
    color: theme.paneSurfaceFill

    Rectangle {
        anchors.fill: parent
        color: root.theme.blockFill
    }

    FilesTreeRowsModel {
        id: rows
        session: root.session
    }

    ListView {
        id: list
        objectName: "treeList"
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        topMargin: 6
        bottomMargin: 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: rows
        delegate: Loader {
            id: line
            required property int index
            required property string kind
            required property string name
            required property int indent
            required property bool isDirectory
            required property bool selected
            required property string symbol
            required property string disclosureSymbol
            required property string message
            required property string accessibleLabel
            required property string accessibleHint

            objectName: "line" + index
            width: list.width
            sourceComponent: kind === "node" ? nodeLine
                : kind === "reading" ? readingLine
                : kind === "empty" ? emptyLine
                : kind === "failure" ? failureNotice
                : rootNotice
        }
    }

    Component {
        id: nodeLine
        Item {
            readonly property Item line: parent
            height: 22
            Accessible.role: Accessible.TreeItem
            Accessible.name: line.accessibleLabel
            Accessible.description: line.accessibleHint
            Rectangle {
                objectName: "selectedFill"
                anchors.fill: parent
                visible: line.selected
                radius: 6
                antialiasing: true
                color: root.theme.selectedFill
            }
            Row {
                x: line.indent
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Item {
                    width: 10
                    height: 10
                    anchors.verticalCenter: parent.verticalCenter
                    SymbolIcon {
                        objectName: "disclosure"
                        visible: line.disclosureSymbol !== ""
                        anchors.centerIn: parent
                        name: line.disclosureSymbol
                        color: root.theme.textFaint
                        lineWidth: 3
                        width: 10
                        height: 10
                    }
                }
                SymbolIcon {
                    objectName: "kindSymbol"
                    anchors.verticalCenter: parent.verticalCenter
                    name: line.symbol
                    color: line.isDirectory ? root.theme.accent : root.theme.textFaint
                    width: 13
                    height: 13
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, list.width - line.indent - 28 - 6)
                    text: line.name
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    color: line.selected ? root.theme.textPrimary : root.theme.textSecondary
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(11.5)
                }
            }
            ClickablePointer {
                id: pointer
                clickable: true
                hovered: area.containsMouse
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: pointer.cursorShape
                onClicked: rows.activate(line.index)
            }
        }
    }
    Component {
        id: readingLine
        Item {
            readonly property Item line: parent
            height: 22
            Row {
                x: line.indent
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "ellipsis"
                    color: root.theme.textFaint
                    width: 11
                    height: 11
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Reading\u2026"
                    color: root.theme.textFaint
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(10.5)
                }
            }
        }
    }
    Component {
        id: emptyLine
        Item {
            readonly property Item line: parent
            height: 22
            Text {
                x: line.indent
                anchors.verticalCenter: parent.verticalCenter
                text: "Empty"
                color: root.theme.textFaint
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(10.5)
            }
        }
    }
    Component {
        id: rootNotice
        Item {
            readonly property Item line: parent
            readonly property bool isLoading: line.kind === "loading"
            height: 13 + 16
            Accessible.role: Accessible.StaticText
            Accessible.name: line.accessibleLabel
            ActivitySpinner {
                objectName: "treeSpinner"
                visible: isLoading
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                dotSize: 2.5
                color: root.theme.textFaint
            }
            SymbolIcon {
                objectName: "emptyTray"
                visible: !isLoading
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "tray"
                color: root.theme.textFaint
                width: 13
                height: 13
            }
        }
    }
    Component {
        id: failureNotice
        Item {
            readonly property Item line: parent
            height: failureRow.implicitHeight + 16
            Row {
                id: failureRow
                x: 10
                y: 8
                width: parent.width - 20
                spacing: 5
                SymbolIcon {
                    name: "exclamationmark.triangle"
                    color: root.theme.warning
                    width: 13
                    height: 13
                }
                Text {
                    objectName: "failureText"
                    width: parent.width - 18
                    text: line.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    color: root.theme.warning
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(11)
                }
            }
        }
    }
}
