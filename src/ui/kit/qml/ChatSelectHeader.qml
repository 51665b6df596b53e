import QtQuick
import Qv.Kit

// The header of a select panel: the choice's name with an agent logo or symbol chip on
// the trailing side, and a detail line under it.
Item {
    id: root

    property string title
    property string detail
    property string agent
    property string icon
    property ThemePalette theme: Theme.palette

    implicitHeight: stack.implicitHeight + 10 + 9
    Accessible.role: Accessible.Heading
    Accessible.name: title

    Column {
        id: stack
        x: 10
        y: 10
        width: root.width - 20
        spacing: 3

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, chip.visible ? chip.height : 0)

            Text {
                id: titleText
                objectName: "headerTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - (chip.visible ? chip.width + 12 : 0))
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textPrimary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(13)
                font.weight: Font.DemiBold
            }
            Rectangle {
                id: chip
                visible: root.agent !== "" || root.icon !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                radius: 6
                color: root.theme.chipFill

                AgentLogo {
                    visible: root.agent !== ""
                    anchors.centerIn: parent
                    agent: root.agent
                    size: 14
                    theme: root.theme
                }
                SymbolIcon {
                    visible: root.agent === "" && root.icon !== ""
                    anchors.centerIn: parent
                    width: 13
                    height: 13
                    name: visible ? root.icon : ""
                    lineWidth: 2.5
                    color: root.theme.textSecondary
                }
            }
        }
        Text {
            visible: root.detail !== ""
            width: parent.width
            text: root.detail
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.theme.textSecondary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(10.5)
        }
    }
}
