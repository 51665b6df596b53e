import QtQuick
import Qv.Kit
import Qv.Chat

// One attached file or folder as a small pill: its icon and name, and in the composer a
// remove button. The whole chip's tooltip is the full path; the size is never shown.
Rectangle {
    id: root
    objectName: "localAttachmentChip"
    property ThemePalette theme: Theme.palette
    property string path
    property string displayName
    property bool isDirectory: false
    property string symbol: LocalAttachmentLook.symbol(path, isDirectory)
    // The composer's chips can be removed; the transcript's cannot.
    property bool removable: false
    // A long name is cut in the middle beyond this width.
    property real maximumNameWidth: 240
    signal removeRequested()

    implicitWidth: 9 + content.implicitWidth + (removable ? 5 : 9)
    implicitHeight: 28
    width: implicitWidth
    height: 28
    radius: 6
    color: theme.chipFill
    antialiasing: true

    MouseArea {
        id: chipHover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    Row {
        id: content
        x: 9
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        SymbolIcon {
            objectName: "chipIcon"
            anchors.verticalCenter: parent.verticalCenter
            width: 11
            height: 11
            name: root.symbol
            color: root.theme.textSecondary
        }
        Text {
            objectName: "chipName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.maximumNameWidth)
            text: root.displayName
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: root.theme.textPrimary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(11)
            font.weight: Font.Medium
        }
        Item {
            id: removeButton
            objectName: "chipRemove"
            visible: root.removable
            width: visible ? 16 : 0
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: "Remove " + root.displayName

            SymbolIcon {
                anchors.centerIn: parent
                width: 9
                height: 9
                name: "xmark"
                color: root.theme.textFaint
                lineWidth: 2.5
            }
            // The hit area is the circle inscribed in the button.
            RoundedHitArea {
                id: removeArea
                anchors.fill: parent
                radius: width / 2
                enabled: removeButton.visible
                onClicked: root.removeRequested()
            }
            HelpTip {
                theme: root.theme
                text: "Remove " + root.displayName
                shown: removeArea.containsMouse
            }
        }
    }

    HelpTip {
        theme: root.theme
        text: root.path
        shown: chipHover.containsMouse && !removeArea.containsMouse
    }
}
