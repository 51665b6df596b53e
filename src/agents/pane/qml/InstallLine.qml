import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.AgentPane

// An install command on a rounded block, with a copy button that confirms with "Copied"
// until 1.4 s after the last press. The command shows on one line, cut in the middle when
// it is longer than the line, and is copied whole as plain text. The button shows its hover
// while the pointer is anywhere over the line.
Rectangle {
    id: root
    objectName: "installLine"
    // An InstallLineModel.
    property var line
    property Kit.ThemePalette theme: Kit.Theme.palette

    implicitHeight: content.implicitHeight + 20
    radius: 10
    color: theme.blockFill
    border.color: theme.blockStroke
    border.width: 1
    antialiasing: true

    HoverHandler {
        onHoveredChanged: if (root.line) root.line.hovering = hovered
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10

        TextInput {
            id: commandText
            objectName: "installCommand"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.rightMargin: 8
            readOnly: true
            selectByMouse: true
            clip: true
            // A text field cannot cut in the middle by itself, so it shows the cut text;
            // the copy button is what takes the whole command.
            text: elided.elidedText
            color: root.theme.textPrimary
            selectionColor: root.theme.selectedFill
            selectedTextColor: root.theme.textPrimary
            font.family: Kit.Theme.monospaceFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            TextMetrics {
                id: elided
                font: commandText.font
                text: root.line ? root.line.command : ""
                elide: Text.ElideMiddle
                elideWidth: Math.max(0, commandText.width)
            }
        }

        Kit.ActionButton {
            id: copyButton
            objectName: "copyButton"
            Layout.preferredWidth: 74
            Layout.maximumWidth: 74
            kind: Kit.PillButtonStyle.Secondary
            size: Kit.PillButtonStyle.Row
            fullWidth: true
            hovering: root.line ? root.line.hovering : false
            theme: root.theme
            label: Component {
                Row {
                    spacing: 4
                    Kit.SymbolIcon {
                        objectName: "copySymbol"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 11
                        height: 11
                        lineWidth: 2.5
                        name: root.line ? root.line.buttonSymbol : "doc.on.doc"
                        color: copyButton.labelColor
                    }
                    Text {
                        objectName: "copyTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.line ? root.line.buttonTitle : "Copy"
                        textFormat: Text.PlainText
                        color: copyButton.labelColor
                        font: copyButton.labelFont
                    }
                }
            }
            onClicked: {
                AgentPaneSupport.copyPlainText(root.line.command)
                root.line.didCopy()
            }
            HoverHandler { id: copyHover }
            Kit.HelpTip {
                text: "Copy install command"
                theme: root.theme
                shown: copyHover.hovered
            }
            Accessible.role: Accessible.Button
            Accessible.name: root.line ? root.line.buttonTitle : "Copy"
        }
    }
}
