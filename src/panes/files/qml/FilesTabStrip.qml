import QtQuick
import Qv.Kit
import Qv.Files

// The row of a files pane's open documents above the editor. A click selects a tab; its
// close control hands the document's id to the owner, who decides whether to ask first.
Rectangle {
    id: root

    // The pane's FilesSession.
    property QtObject session
    property ThemePalette theme: Theme.palette
    signal requestClose(string documentId)

    implicitHeight: 32
    height: 32
    color: theme.paneSurfaceFill

    FilesTabsModel {
        id: tabs
        session: root.session
    }

    ListView {
        id: strip
        objectName: "tabList"
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        orientation: ListView.Horizontal
        spacing: 2
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: tabs
        delegate: Item {
            id: tab
            required property int index
            required property string documentId
            required property string name
            required property bool unsaved
            required property bool selected
            required property string accessibleName
            readonly property bool hovering: hover.containsMouse || closeArea.containsMouse

            objectName: "tab" + index
            width: chipRow.implicitWidth + 8 + (hovering ? 2 : 7)
            height: strip.height
            Behavior on width {
                enabled: !Theme.reduceMotion
                NumberAnimation { duration: 100; easing.type: Easing.OutQuad }
            }
            Accessible.role: Accessible.PageTab
            Accessible.name: accessibleName
            Accessible.description: "Selects the document"

            Rectangle {
                objectName: "tabFill"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 22
                radius: 6
                antialiasing: true
                color: tab.selected ? root.theme.selectedFill : tab.hovering ? root.theme.hoverFill : "transparent"
                Behavior on color {
                    enabled: !Theme.reduceMotion && !tab.selected
                    ColorAnimation { duration: 100; easing.type: Easing.OutQuad }
                }
            }
            ClickablePointer {
                id: pointer
                clickable: true
                hovered: hover.containsMouse
            }
            MouseArea {
                id: hover
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: pointer.cursorShape
                onClicked: tabs.select(tab.index)
            }
            Row {
                id: chipRow
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Rectangle {
                    objectName: "unsavedMark"
                    visible: tab.unsaved
                    anchors.verticalCenter: parent.verticalCenter
                    width: 4.5
                    height: 4.5
                    radius: 2.25
                    antialiasing: true
                    color: root.theme.warning
                }
                Text {
                    objectName: "tabTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    // Names longer than a tab may be are cut at their end.
                    width: Math.min(implicitWidth, 220)
                    text: tab.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: tab.selected ? root.theme.textPrimary : root.theme.textSecondary
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(11)
                    font.weight: tab.selected ? Font.DemiBold : Font.Normal
                }
                Item {
                    objectName: "tabClose"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    Accessible.role: Accessible.Button
                    Accessible.name: "Close " + tab.name
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "xmark"
                        color: root.theme.textFaint
                        lineWidth: 3
                        width: 9
                        height: 9
                    }
                    ClickablePointer {
                        id: closePointer
                        clickable: true
                        hovered: closeArea.containsMouse
                    }
                    MouseArea {
                        id: closeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: closePointer.cursorShape
                        onClicked: root.requestClose(tab.documentId)
                    }
                }
            }
        }
    }
    Rectangle {
        objectName: "stripRule"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: root.theme.separator
    }
}
