import QtQuick
import Qv.Kit as Kit

// What a browser pane shows until it first loads a page: a title, a field for an address
// or a search, and links to the local servers people run most and to the maker's site.
Item {
    id: root
    objectName: "browserStartScreen"
    property string workspaceName
    property var quickLinks: []
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property alias draft: field.text
    signal go(string text)

    Rectangle {
        anchors.fill: parent
        color: root.theme.background
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 14

        Kit.SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 31
            height: 31
            name: "globe"
            color: root.theme.textFaint
            lineWidth: 1.5
        }
        Column {
            width: parent.width
            spacing: 3
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Web pane"
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(14)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "startScreenInvitation"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: "Watch what " + root.workspaceName + " is building, next to the agent building it."
                color: root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11.5)
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 320)
            height: 30
            radius: 6
            antialiasing: true
            color: root.theme.blockFill
            border.width: 1
            border.color: root.theme.blockStroke

            TextInput {
                id: field
                objectName: "startScreenField"
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                color: root.theme.textPrimary
                selectionColor: root.theme.selectedFill
                selectedTextColor: root.theme.textPrimary
                font.family: Kit.Theme.monospaceFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
                selectByMouse: true
                Keys.onReturnPressed: root.go(field.text)
                Keys.onEnterPressed: root.go(field.text)

                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    visible: field.text === ""
                    text: "Address or search"
                    color: root.theme.textFaint
                    font: field.font
                }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Repeater {
                model: root.quickLinks
                delegate: Rectangle {
                    required property var modelData
                    objectName: "quickLink"
                    property string target: modelData.target
                    width: label.implicitWidth + 18
                    height: label.implicitHeight + 10
                    radius: height / 2
                    antialiasing: true
                    color: root.theme.chipFill
                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: modelData.label
                        textFormat: Text.PlainText
                        color: root.theme.textSecondary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(10.5)
                        font.weight: Font.Medium
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.go(parent.target)
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                }
            }
        }
    }
}
