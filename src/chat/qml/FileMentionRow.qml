import QtQuick
import Qv.Kit

// One row of the mention menu: the kind's icon, the name and, for a nested path, the folder
// it sits in. The whole rounded row, padding included, takes the click.
Item {
    id: root
    objectName: "fileMentionRow"
    property ThemePalette theme: Theme.palette
    property string name
    property string detail
    property bool isDirectory: false
    property bool isAgent: false
    property string accessibleLabel
    property bool isSelected: false
    signal accepted()
    signal hovered()

    implicitHeight: 28
    height: 26
    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel
    Accessible.selected: isSelected
    Accessible.onPressAction: root.accepted()

    Rectangle {
        anchors.fill: parent
        radius: 7
        antialiasing: true
        color: root.isSelected ? root.theme.selectedFill : "transparent"
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: root.hovered()
        onClicked: root.accepted()
    }
    Row {
        x: 8
        width: parent.width - 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Item {
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            SymbolIcon {
                objectName: "fileMentionIcon"
                anchors.centerIn: parent
                width: 12
                height: 12
                name: root.isAgent ? "person.crop.circle" : (root.isDirectory ? "folder" : "doc")
                color: root.isSelected ? root.theme.textPrimary : root.theme.textSecondary
                lineWidth: 2.25
            }
        }
        Text {
            id: nameText
            objectName: "fileMentionName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 22)
            text: root.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.theme.textPrimary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(12)
            font.weight: Font.Medium
        }
        Text {
            objectName: "fileMentionDetail"
            visible: root.detail !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, parent.width - 30 - nameText.width))
            text: root.detail
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: root.theme.textFaint
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(10)
        }
    }
}
