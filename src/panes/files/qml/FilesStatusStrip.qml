import QtQuick
import Qv.Kit
import Qv.Files

// The one-line bar under a files pane's editor: the selected document's path (the
// workspace's name when none is selected) and, while that document is ready as text, the
// caret, the language (its tooltip adds indentation, encoding and line endings) and the soft
// wrap toggle, which every files pane shares.
Item {
    id: root
    property QtObject session
    property int caretLine: 1
    property int caretColumn: 1
    property int selectionLength: 0
    property ThemePalette theme: Theme.palette
    readonly property alias model: model
    readonly property alias softWrap: softWrap

    implicitHeight: 22
    height: 22

    FilesStatusStripModel {
        id: model
        session: root.session
        caretLine: root.caretLine
        caretColumn: root.caretColumn
        selectionLength: root.selectionLength
    }
    FilesSoftWrapSetting {
        id: softWrap
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: root.theme.separator
    }

    Text {
        id: pathLabel
        objectName: "pathLabel"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, (details.visible ? details.x - 8 : root.width - 12) - x)
        text: model.pathText
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        color: root.theme.textFaint
        font.family: Theme.monospaceFontFamily
        font.pointSize: Theme.fontPointSize(9.5)
    }

    Row {
        id: details
        objectName: "details"
        visible: model.showsDocument
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Text {
            objectName: "noticeLabel"
            visible: text.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: model.noticeText
            textFormat: Text.PlainText
            color: root.theme.warning
            font: pathLabel.font
        }
        Text {
            objectName: "caretLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: model.caretText
            textFormat: Text.PlainText
            color: root.theme.textFaint
            font: pathLabel.font
        }
        Text {
            objectName: "languageLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: model.languageText
            textFormat: Text.PlainText
            color: root.theme.textFaint
            font: pathLabel.font

            HoverHandler { id: languageHover }
            HelpTip {
                objectName: "summaryTip"
                text: model.summaryText
                theme: root.theme
                shown: languageHover.hovered
            }
        }
        Item {
            objectName: "softWrapToggle"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            readonly property string help: softWrap.on ? "Turn off soft wrap" : "Wrap long lines"

            SymbolIcon {
                objectName: "softWrapSymbol"
                anchors.centerIn: parent
                width: 9
                height: 9
                name: "arrow.turn.down.left"
                lineWidth: 3
                color: softWrap.on ? root.theme.accent : root.theme.textFaint
            }
            RoundedHitArea {
                id: wrapArea
                anchors.fill: parent
                onClicked: softWrap.toggle()
            }
            HelpTip {
                text: parent.help
                theme: root.theme
                shown: wrapArea.containsMouse
            }
            Accessible.role: Accessible.CheckBox
            Accessible.name: "Soft wrap"
            Accessible.description: softWrap.on ? "On" : "Off"
            Accessible.onPressAction: softWrap.toggle()
        }
    }

    Accessible.role: Accessible.Grouping
}
